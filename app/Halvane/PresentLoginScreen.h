#pragma once
// Opens the login flow over a screen.

namespace platform {
class ViewController;
}

namespace halvane {

// Presents, animated, the screen "LoginNavigationController" of storyboard
// "Main" made through the application delegate's container, from `screen`.
void presentLoginScreen(platform::ViewController& screen);

}  // namespace halvane

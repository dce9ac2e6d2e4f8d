#pragma once
// The dependency container's registration step: one hook per screen class
// that takes services from the Plexa facade. A hook runs on a screen of
// exactly its class built by a storyboard made through the container, and
// reads the facade's services at that moment.

namespace platform {
class Container;
}

namespace halvane {

void registerDependencies(platform::Container& container);

}  // namespace halvane

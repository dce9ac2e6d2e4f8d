#pragma once
// What the two about screens share: the version line, the rights text, the
// terms-and-privacy sentence with its sheet, and the contact, web-site and
// social-network links. A social or mail link the system cannot open (and
// the terms, privacy and web-site pages always) opens in the web page
// screen. Each screen says which strings table its links and legal texts
// come from.

#include "Application/Account/AccountStyle.h"

#include <any>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Button;
class Label;
class StoryboardSegue;
class View;
class ViewController;
}  // namespace platform

namespace halvane {

class AboutScreen {
 public:
  virtual ~AboutScreen() = default;

  std::shared_ptr<platform::Label> conditionLabel;
  std::shared_ptr<platform::Label> rightLabel;
  std::shared_ptr<platform::Label> versionLabel;
  std::shared_ptr<platform::Button> readTutorialButton;
  std::shared_ptr<platform::Button> contactUsButton;
  std::shared_ptr<platform::Button> visitButton;

  virtual void linkedinButtonDidTouch();
  virtual void twitterButtonDidTouch();
  virtual void youtubeButtonDidTouch();
  virtual void contactUsButtonDidTouch();
  // The sheet offering the terms and privacy pages.
  virtual void termMessageTouch();
  // Underlines the terms and privacy words of the sentence and makes it
  // open the sheet; a sentence lacking either word stays plain.
  virtual void setupTermsMessage();
  // An address text: opened by the system when it can, else in the web
  // page screen; a text that forms no link does nothing.
  virtual void openLink(const std::string& address);

 protected:
  // `legal` gives the links and legal texts.
  AboutScreen(platform::ViewController& screen, TextLookup legal) : screen_(screen), legal_(legal) {}
  // The scene: a column of the texts and buttons; `separator` goes above
  // the tutorial button when given.
  std::shared_ptr<platform::View> makeAboutView(const std::shared_ptr<platform::Label>& separator);
  // The loading steps after the base's.
  void setUpAbout();
  void prepareAbout(platform::StoryboardSegue& segue, const std::any& sender);

 private:
  platform::ViewController& screen_;
  TextLookup legal_;
};

}  // namespace halvane

#pragma once
// A row of the scan history: a recognized scan (thing name, tag picture,
// cover button), a failed scan (offline text, retry picture and button on a
// light red background), and in every case the date relative to now. The
// row does no work of its own: its taps call the closures the list sets.

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>

namespace plexa {
class Scan;
}

namespace halvane {

class HistoryTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "HistoryCell";
  using RowCallback = std::function<void(HistoryTableViewCell&)>;

  // The failed row's background: light red.
  static platform::Color failedBackground() { return {1.0, 230.0 / 255, 230.0 / 255, 1}; }

  explicit HistoryTableViewCell(std::string reuseIdentifier = "HistoryCell");

  std::weak_ptr<platform::Label> nameLabel;
  std::weak_ptr<platform::Label> dateLabel;
  std::weak_ptr<platform::ImageView> quorbImage;
  std::weak_ptr<platform::Button> arcoverButton;
  std::weak_ptr<platform::View> arButtonSeparatorView;
  std::weak_ptr<platform::Button> optionsButton;
  std::weak_ptr<platform::Button> retryButton;
  std::shared_ptr<platform::TapGestureRecognizer> tapGesture;
  RowCallback onQuorbButtonClicked;
  RowCallback onArcoverButtonClicked;
  RowCallback onOptionsButtonClicked;
  std::shared_ptr<plexa::Scan> scan;

  // The tap on the tag picture; the retry button's title.
  void awakeFromNib();
  void quorbButtonDidTouch();
  void arcoverButtonDidTouch();
  void optionsButtonDidTouch();

  // Fills the row for the scan; the list stores the scan afterwards.
  void configure(const plexa::Scan& with);
};

}  // namespace halvane

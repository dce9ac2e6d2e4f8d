#pragma once
// The screen on which the user edits a filterable list's filters: a form
// screen whose subclasses build the form of their criteria and keep
// `filters` in line with its values. This class adds the title with the
// number of filters, a reset button in the navigation bar, a large search
// button over the bottom of the form, and the hand-over of the validated
// filters. The list presents it as the root of a navigation screen. Main
// thread only.

#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "services/common/ListFilter.h"
#include "tindra/FormViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvane {

namespace filterscreen {

// "THINGS_FILTER", then " (n)" when there is at least one filter.
std::string title(std::size_t filterCount);
// The opaque bar, the reset item, the search button and the table's inset.
void setUp(platform::ViewController& screen, platform::TableView* formTable, std::shared_ptr<platform::BarButtonItem>& reset,
           const std::shared_ptr<platform::Button>& search, std::function<void()> resetTouched, std::function<void()> doneTouched);
void setOpaqueBar(platform::ViewController& screen);
// Every value of the screen's form back to its default.
void resetForm(tindra::FormViewController& screen);
// Closes the navigation screen that presents `screen` (or `screen` itself).
void close(platform::ViewController& screen);

}  // namespace filterscreen

template <plexa::Filter T>
class FilterViewController : public tindra::FormViewController {
 public:
  using Handler = std::function<void(std::vector<T>)>;

  FilterViewController() = default;
  explicit FilterViewController(std::shared_ptr<tindra::Form> form) : tindra::FormViewController(std::move(form)) {}

  const std::vector<T>& filters() const { return filters_; }
  void setFilters(std::vector<T> filters) { filters_ = std::move(filters); }
  const Handler& onNewFilterValidated() const { return onNewFilterValidated_; }
  void setOnNewFilterValidated(Handler handler) { onNewFilterValidated_ = std::move(handler); }
  const std::shared_ptr<platform::BarButtonItem>& resetBarButtonItem() const { return resetBarButtonItem_; }
  const std::shared_ptr<platform::Button>& searchButton() const { return searchButton_; }

  virtual void updateTitle() { setTitle(filterscreen::title(filters_.size())); }

  // The form's values back to their defaults (the subclass's change
  // handlers bring `filters` in line), then the title.
  virtual void resetBarButtonItemDidTouch() {
    filterscreen::resetForm(*this);
    updateTitle();
  }

  // A valid form hands `filters` over and closes the screen; an invalid one
  // keeps it open (the form engine shows the first error).
  virtual void doneBarButtonItemDidTouch() {
    if (!validate(true).empty()) return;
    if (onNewFilterValidated_) onNewFilterValidated_(filters_);
    filterscreen::close(*this);
  }

  void viewDidLoad() override {
    tindra::FormViewController::viewDidLoad();
    std::weak_ptr<FilterViewController> weak = std::static_pointer_cast<FilterViewController>(shared_from_this());
    filterscreen::setOpaqueBar(*this);
    updateTitle();
    filterscreen::setUp(
        *this, tableView().get(), resetBarButtonItem_, searchButton_,
        [weak] {
          if (auto self = weak.lock()) self->resetBarButtonItemDidTouch();
        },
        [weak] {
          if (auto self = weak.lock()) self->doneBarButtonItemDidTouch();
        });
  }

  void viewWillAppear(bool animated) override {
    tindra::FormViewController::viewWillAppear(animated);
    filterscreen::setOpaqueBar(*this);
  }

 private:
  std::vector<T> filters_;
  Handler onNewFilterValidated_;
  std::shared_ptr<platform::BarButtonItem> resetBarButtonItem_;
  std::shared_ptr<platform::Button> searchButton_ = std::make_shared<platform::Button>();
};

}  // namespace halvane

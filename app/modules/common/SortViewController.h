#pragma once
// The chooser of a filterable list's order: an action sheet listing every
// order of the sort type under its label, then a cancel action. Choosing an
// order hands a one-element list to `onNewSortValidated`. Main thread only.

#include "modules/common/SortLabels.h"
#include "platform/ui/AlertController.h"
#include "services/common/ListFilter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane {

// The text of the cancel action.
std::string sortCancelTitle();

template <class T>
  requires Labelisable<T> && plexa::Sortable<T>
class SortViewController : public platform::AlertController {
 public:
  using Handler = std::function<void(std::vector<T>)>;

  // The lists make it with the "THINGS_SORT" title, no message and the
  // action-sheet style.
  SortViewController(std::optional<std::string> title, std::optional<std::string> message,
                     platform::AlertControllerStyle preferredStyle)
      : platform::AlertController(std::move(title), std::move(message), preferredStyle) {}

  const Handler& onNewSortValidated() const { return onNewSortValidated_; }
  void setOnNewSortValidated(Handler handler) { onNewSortValidated_ = std::move(handler); }

  void viewDidLoad() override {
    platform::AlertController::viewDidLoad();
    std::weak_ptr<SortViewController> weak = std::static_pointer_cast<SortViewController>(shared_from_this());
    for (const T& value : T::allCases()) {
      addAction(std::make_shared<platform::AlertAction>(label(value), platform::AlertActionStyle::default_,
                                                        [weak, value](platform::AlertAction&) {
                                                          auto self = weak.lock();
                                                          if (self && self->onNewSortValidated_) self->onNewSortValidated_({value});
                                                        }));
    }
    addAction(std::make_shared<platform::AlertAction>(sortCancelTitle(), platform::AlertActionStyle::cancel));
  }

 private:
  Handler onNewSortValidated_;
};

}  // namespace halvane

#pragma once
// The filter form of the thing list: a name fragment, a unique-id fragment
// and the pairing state, and, when the list is restricted to one attribute
// value, that attribute's key and value shown read-only. Every field owns
// the filters that set its criterion and replaces them when its value
// changes; filters it does not handle travel back untouched. Built in code.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/FilterViewController.h"
#include "services/thing/ThingFilter.h"

namespace halvane {

namespace thingfilters {

using Criterion = std::function<bool(const plexa::ThingFilter&)>;

// Removes the filters that set `criterion` (the others keep their order),
// then appends `added` when there is one.
void replaceCriterion(std::vector<plexa::ThingFilter>& filters, const Criterion& criterion, std::optional<plexa::ThingFilter> added);
// The text of the first filter whose `text` is set.
std::optional<std::string> firstText(const std::vector<plexa::ThingFilter>& filters,
                                     const std::function<const std::optional<std::string>&(const plexa::ThingFilter&)>& text);
// A text field of the form, filled from `filters` and writing the filter
// that `make` builds from a non-empty text.
void addTextCriterion(FilterViewController<plexa::ThingFilter>& screen, const char* labelKey,
                      const std::function<const std::optional<std::string>&(const plexa::ThingFilter&)>& text,
                      const std::function<plexa::ThingFilter(std::string)>& make);

}  // namespace thingfilters

class ThingsFilterViewController : public FilterViewController<plexa::ThingFilter> {
 public:
  ThingsFilterViewController();
  explicit ThingsFilterViewController(std::shared_ptr<tindra::Form> form);

  const std::string kPAIRED_OBJECT_KEY;
  const std::string kUNPAIRED_OBJECT_KEY;
  const std::string kALL_OBJECT_KEY;

  void viewDidLoad() override;
  std::string className() const override { return "ThingsFilterViewController"; }
};

}  // namespace halvane

#pragma once
// The list model of the service book's reports: the pages received so far,
// grouped by how recent each report is (today, yesterday, this week, this
// month, this year, before), the periods in that order on screen.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/ui/CellReuse.h"
#include "services/common/MultiplePageArray.h"
#include "services/form/FormService.h"

namespace platform {
class TableView;
}

namespace halvane {

class ServiceBookSection {
 public:
  using Object = plexa::FormDataDetails;

  enum class Period { today, yesterday, thisWeek, thisMonth, thisYear, other };
  // The section header: "DATE_TODAY", "DATE_YESTERDAY", "DATE_LAST_7_DAYS",
  // "DATE_THIS_MONTH", "DATE_THIS_YEAR", "DATE_PREVIOUS_YEARS".
  static const char* labelKey(Period period);
  static std::string label(Period period);
  // The first period that holds for `date` seen from `now`, in the calendar's
  // locale and zone.
  static Period period(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now,
                       const platform::Calendar& calendar);

  ServiceBookSection() = default;

  const plexa::MultiplePageArray<Object>& objects() const { return objects_; }
  const std::map<Period, std::vector<Object>>& sectionedObject() const { return sectionedObject_; }

  // The periods present.
  int numberOfSections(platform::TableView&) const { return static_cast<int>(sectionedObject_.size()); }
  int numberOfRows(platform::TableView&, int inSection) const;
  std::optional<std::string> title(platform::TableView&, int forSection) const;
  Object object(platform::TableView&, platform::IndexPath at) const;
  // Appends the page, then regroups every report as of now (the app's clock)
  // in the current calendar.
  void insert(std::shared_ptr<plexa::Pagined<Object>> page);
  void regroup(std::chrono::system_clock::time_point now, const platform::Calendar& calendar);

 private:
  const std::pair<const Period, std::vector<Object>>* sectionAt(int index) const;

  plexa::MultiplePageArray<Object> objects_;
  std::map<Period, std::vector<Object>> sectionedObject_;
};

}  // namespace halvane

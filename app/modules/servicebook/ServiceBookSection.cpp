/*
 * Groups paged reports into sections by how recent their creation date is. insert adds a page,
 * then regroup rebuilds every section from all pages using the current time. Sections are read by
 * position in Period order. For a position outside them, the table queries return zero rows, no
 * title or an empty object.
 */
#include "modules/servicebook/ServiceBookSection.h"

#include <chrono>
#include <iterator>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Bundle.h"

namespace halvane {

// Each period maps to a localization key; a value outside the enum falls back to previous years.
const char* ServiceBookSection::labelKey(Period period) {
  switch (period) {
    case Period::today: return "DATE_TODAY";
    case Period::yesterday: return "DATE_YESTERDAY";
    case Period::thisWeek: return "DATE_LAST_7_DAYS";
    case Period::thisMonth: return "DATE_THIS_MONTH";
    case Period::thisYear: return "DATE_THIS_YEAR";
    case Period::other: return "DATE_PREVIOUS_YEARS";
  }
  return "DATE_PREVIOUS_YEARS";
}

std::string ServiceBookSection::label(Period period) { return platform::Bundle::main()->localizedString(labelKey(period)); }

ServiceBookSection::Period ServiceBookSection::period(std::chrono::system_clock::time_point date,
                                                      std::chrono::system_clock::time_point now,
                                                      const platform::Calendar& calendar) {
  // The checks run from the nearest period outward and the first match wins, so a date from
  // yesterday is never counted as this week.
  if (calendar.isDate(date, now)) return Period::today;
  if (const auto yesterday = calendar.date(-1, now); yesterday && calendar.isDate(date, *yesterday)) return Period::yesterday;
  const auto day = calendar.components(date);
  const auto today = calendar.components(now);
  // A date the calendar cannot split into components goes to the oldest section.
  if (!day || !today) return Period::other;
  // The same week of month alone would also match that week of another month; the seven-day limit
  // of 604800 seconds rules this out. Example: with now on Wednesday the 15th, a date on Monday
  // the 13th of the same week is this week.
  if (day->weekOfMonth == today->weekOfMonth && platform::Calendar::distance(date, now) < std::chrono::seconds(604800))
    return Period::thisWeek;
  if (day->month == today->month && day->year == today->year) return Period::thisMonth;
  if (day->year == today->year) return Period::thisYear;
  return Period::other;
}

const std::pair<const ServiceBookSection::Period, std::vector<ServiceBookSection::Object>>* ServiceBookSection::sectionAt(
    int index) const {
  // std::next walks the ordered map, so section i is the i-th period that has reports.
  if (index < 0 || index >= static_cast<int>(sectionedObject_.size())) return nullptr;
  return &*std::next(sectionedObject_.begin(), index);
}

int ServiceBookSection::numberOfRows(platform::TableView&, int inSection) const {
  const auto* section = sectionAt(inSection);
  return section ? static_cast<int>(section->second.size()) : 0;
}

std::optional<std::string> ServiceBookSection::title(platform::TableView&, int forSection) const {
  const auto* section = sectionAt(forSection);
  if (!section) return std::nullopt;
  return label(section->first);
}

ServiceBookSection::Object ServiceBookSection::object(platform::TableView&, platform::IndexPath at) const {
  const auto* section = sectionAt(at.section);
  // A row outside the section gives a default object.
  if (!section || at.row < 0 || at.row >= static_cast<int>(section->second.size())) return {};
  return section->second[static_cast<std::size_t>(at.row)];
}

void ServiceBookSection::insert(std::shared_ptr<plexa::Pagined<Object>> page) {
  objects_.insert(std::move(page));
  // Every insert regroups all pages, so the periods reflect the time of the latest insert.
  regroup(platform::Clock::current()->now(), platform::Calendar());
}

void ServiceBookSection::regroup(std::chrono::system_clock::time_point now, const platform::Calendar& calendar) {
  // Sections are rebuilt from scratch; within a section, reports keep the order of the pages.
  sectionedObject_.clear();
  for (auto index = objects_.startIndex(); index != objects_.endIndex(); index = objects_.index(index)) {
    const auto& report = objects_[index];
    sectionedObject_[period(report.creationDate, now, calendar)].push_back(report);
  }
}

}  // namespace halvane

#pragma once
// The date of a history row, relative to now: the time today, "yesterday",
// the weekday within the same week of the month, the day and month within
// the year, else the long date.

#include "platform/foundation/Calendar.h"

#include <optional>
#include <string>

namespace halvane {

// By the calendar's locale and zone (the current ones unless it names
// some). None only when no text could be made.
std::optional<std::string> getDateFormatFromDate(platform::Calendar::Date date, platform::Calendar::Date now,
                                                 const platform::Calendar& calendar = platform::Calendar());
// Now from the platform clock, in the user's current calendar.
std::optional<std::string> getDateFormatFromDate(platform::Calendar::Date date);

}  // namespace halvane

// A calendar date and time to the whole second, with no time zone of its own.
#pragma once

#include <compare>

namespace crear {

struct DateTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

}  // namespace crear

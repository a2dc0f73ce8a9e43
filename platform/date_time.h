// A calendar date and time to the whole second, with no time zone of its own.
#pragma once

#include <time.h>

#include <compare>
#include <ctime>
#include <optional>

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

// The years a sitemap's W3C date-times can carry.
inline constexpr int kFirstSitemapYear = 1;
inline constexpr int kLastSitemapYear = 9999;
inline bool IsSitemapYear(int year) {
  return year >= kFirstSitemapYear && year <= kLastSitemapYear;
}

// The UTC date and time of `seconds` since 1970; none where the system cannot say.
inline std::optional<DateTime> UtcDateTime(std::time_t seconds) {
  std::tm tm{};
  if (gmtime_r(&seconds, &tm) == nullptr) return std::nullopt;
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace crear

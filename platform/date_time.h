// A calendar date and time to the whole second, with no time zone of its own.
#pragma once

#include <time.h>

#include <chrono>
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
  // Within the sitemap's years, the calendar's arithmetic: gmtime_r takes the time-zone
  // lock, and this runs for every item of a site.
  constexpr std::time_t kYear1 = -62135596800;      // 0001-01-01T00:00:00Z
  constexpr std::time_t kYear10000 = 253402300800;  // 10000-01-01T00:00:00Z
  if (seconds >= kYear1 && seconds < kYear10000) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return DateTime{static_cast<int>(date.year()),
                    static_cast<int>(unsigned(date.month())),
                    static_cast<int>(unsigned(date.day())),
                    static_cast<int>(clock.hours().count()),
                    static_cast<int>(clock.minutes().count()),
                    static_cast<int>(clock.seconds().count())};
  }
  std::tm tm{};
  if (gmtime_r(&seconds, &tm) == nullptr) return std::nullopt;
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace crear

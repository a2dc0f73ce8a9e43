/*
 * Converts between calendar dates, W3C date-time text and seconds since 1970, with the calendar
 * work left to std::chrono. ParseW3cDateTime reads fields at fixed positions through Digits, then
 * walks the optional seconds, fraction and zone with a running index. Iso8601Date goes the other
 * way: it checks a local date, shifts it to UTC and writes it in one fixed form. The parser
 * answers none for bad text, while the writer throws.
 */
#include "engine/protocol/w3c_date.h"

#include <cerrno>
#include <charconv>
#include <chrono>

#include "platform/failure.h"

namespace crear {
namespace {

// The last two decimal digits of `value`, with a leading zero below 10.
void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// `count` decimal digits of `text` from `at`, or none.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, value);
  if (error != std::errc() || end != text.data() + at + count) return std::nullopt;
  // from_chars takes a leading minus, so "-512" would pass as a four-character year without this
  // check.
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::time_t> ParseW3cDateTime(std::string_view text) {
  using namespace std::chrono;
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  // Digits fails on text that is too short, so once the day is read there are ten characters and
  // both dashes can be looked at. The later tests rely on the same order.
  if (!y || !mo || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  std::time_t seconds = sys_days{date}.time_since_epoch().count() * std::time_t{86400};
  if (text.size() == 10) return seconds;
  const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2);
  if (text[10] != 'T' || !h || !mi || text[13] != ':' || *h > 23 || *mi > 59) return std::nullopt;
  // Up to here the time is read as if it were UTC; the zone is taken off at the end.
  seconds += *h * 3600 + *mi * 60;
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    const auto s = Digits(text, at + 1, 2);
    if (!s || *s > 59) return std::nullopt;
    seconds += *s;
    at += 3;
    // A fraction needs at least one digit and is then dropped, so the result is cut to whole
    // seconds.
    if (at < text.size() && text[at] == '.') {
      const std::size_t fraction = ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == fraction) return std::nullopt;
    }
  }
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const auto zh = Digits(text, at + 1, 2), zm = Digits(text, at + 4, 2);
    if (!zh || !zm || text[at + 3] != ':' || *zh > 23 || *zm > 59) return std::nullopt;
    // A zone ahead of UTC means an earlier UTC time: "1970-01-01T01:00+01:00" is 3600 - 3600 = 0.
    seconds -= (text[at] == '+' ? 1 : -1) * (*zh * 3600 + *zm * 60);
    at += 6;
  } else {
    return std::nullopt;  // a time needs its zone
  }
  // Text left over after the zone makes the whole date invalid.
  return at == text.size() ? std::optional(seconds) : std::nullopt;
}

// Checks nothing, so the date must be a real one: 30 February 2023 would count as 2 March.
std::time_t SecondsOf(const DateTime& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     static_cast<unsigned>(date.day)};
  return static_cast<std::time_t>(day.time_since_epoch().count()) * 86400 + date.hour * 3600 +
         date.minute * 60 + date.second;
}

std::string Iso8601Date(const DateTime& dLocal, int utcOffset) {
  using namespace std::chrono;
  const auto out_of_range = [&dLocal] {
    return Failure(EOVERFLOW, "CrearSiteMap",
                   "Date out of range (years 1 to 9999): year " + std::to_string(dLocal.year));
  };
  // The year is tested before the other fields, so a bad year is reported as EOVERFLOW even when
  // the rest is wrong too.
  if (!IsSitemapYear(dLocal.year)) throw out_of_range();
  const year_month_day local{year{dLocal.year}, month{static_cast<unsigned>(dLocal.month)},
                             day{static_cast<unsigned>(dLocal.day)}};
  const bool valid_time = dLocal.hour >= 0 && dLocal.hour < 24 && dLocal.minute >= 0 &&
                          dLocal.minute < 60 && dLocal.second >= 0 && dLocal.second < 60;
  if (!local.ok() || !valid_time || utcOffset < -48 || utcOffset > 48) {
    throw Failure(EINVAL, "CrearSiteMap", "Not a date and time");
  }
  // The offset is local time minus UTC, hence the subtraction: 2024-01-01 00:30 at offset 2 is
  // 2023-12-31 22:30 UTC.
  const sys_seconds utc = sys_days{local} + hours{dLocal.hour} + minutes{dLocal.minute} +
                          seconds{dLocal.second} - hours{utcOffset};
  // floor rounds towards the past, so the time of day stays positive before 1970 too: -3600
  // seconds is day -1 at 23:00.
  const sys_days utc_date = floor<days>(utc);
  const year_month_day ymd{utc_date};
  // The shift can leave the range that the local year was in: midnight on 1 January of year 1 at
  // offset 1 falls in year 0. The message still names the local year.
  if (!IsSitemapYear(static_cast<int>(ymd.year()))) {
    throw out_of_range();
  }
  const hh_mm_ss time{utc - utc_date};
  // Four digits whatever the year: "0500-03-01" is a W3C date, "500-03-01" is none.
  const int year_number = static_cast<int>(ymd.year());
  std::string stamp;
  AppendTwoDigits(stamp, static_cast<unsigned>(year_number / 100));
  AppendTwoDigits(stamp, static_cast<unsigned>(year_number % 100));
  stamp += '-';
  AppendTwoDigits(stamp, static_cast<unsigned>(ymd.month()));
  stamp += '-';
  AppendTwoDigits(stamp, static_cast<unsigned>(ymd.day()));
  stamp += 'T';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.hours().count()));
  stamp += ':';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.minutes().count()));
  stamp += ':';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.seconds().count()));
  stamp += 'Z';
  return stamp;
}

}  // namespace crear

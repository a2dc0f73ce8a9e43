/*
 * Compares UtcDateTime with the C library's gmtime_r, field by field, on chosen edge times and
 * 10,000 random ones.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <random>

namespace crear {
namespace {

TEST(DateTimeTest, UtcDateTimeIsWhatGmtimeSaysAcrossTheSitemapYears) {
  // 4107542399 is the last second of February 2100, not a leap year; the four longest numbers
  // straddle the starts of years 1 and 10000.
  std::vector<std::time_t> times = {
      0,          -1,           951782400,    951868799,  // 2000-02-29, leap century
      4107542399, -62135596800, -62135596801, 253402300799, 253402300800,
      1700000000, -2208988800,  // 1900-01-01, not a leap year
  };
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::time_t> any(-62135596800, 253402300799);
  for (int i = 0; i < 10000; ++i) times.push_back(any(rng));
  for (const std::time_t t : times) {
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    const DateTime expected{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    EXPECT_EQ(UtcDateTime(t), expected) << t;
  }
}

}  // namespace
}  // namespace crear

#include "engine/protocol/w3c_date.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace crear {
namespace {

TEST(W3cDateTest, Iso8601DateCarriesAcrossCalendarBoundaries) {
  const struct {
    DateTime local;
    int offset;
    const char* stamp;
  } cases[] = {
      {{2007, 8, 17, 23, 54, 27}, 1, "2007-08-17T22:54:27Z"},
      {{2007, 8, 5, 9, 4, 3}, 1, "2007-08-05T08:04:03Z"},
      {{2008, 1, 1, 0, 30, 5}, 1, "2007-12-31T23:30:05Z"},
      {{2008, 3, 1, 0, 10, 0}, 1, "2008-02-29T23:10:00Z"},
      {{2007, 3, 1, 0, 10, 0}, 1, "2007-02-28T23:10:00Z"},
      {{2007, 5, 1, 1, 0, 0}, 2, "2007-04-30T23:00:00Z"},
      {{2007, 12, 31, 23, 0, 0}, -1, "2008-01-01T00:00:00Z"},
      {{2024, 6, 30, 12, 0, 0}, 0, "2024-06-30T12:00:00Z"},
      {{999, 1, 2, 3, 4, 5}, 0, "0999-01-02T03:04:05Z"},
      {{1, 1, 1, 0, 0, 0}, 0, "0001-01-01T00:00:00Z"},
      {{500, 3, 1, 0, 0, 0}, 0, "0500-03-01T00:00:00Z"},
      {{9999, 12, 31, 23, 59, 59}, 0, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8601Date(c.local, c.offset), c.stamp) << c.stamp;
}

TEST(W3cDateTest, Iso8601DateRefusesDatesNoSitemapCanCarry) {
  const struct {
    DateTime local;
    int offset;
  } cases[] = {
      {{14645, 1, 1, 0, 0, 0}, 0},                                   // a year tmpfs can hold
      {{0, 6, 1, 0, 0, 0}, 0},         {{1, 1, 1, 0, 30, 0}, 1},     // shifted back into year 0
      {{9999, 12, 31, 23, 30, 0}, -1}, {{2020, 2, 30, 0, 0, 0}, 0},  // no such day
      {{2020, 1, 1, 24, 0, 0}, 0},     {{-2147483647, 1, 1, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(Iso8601Date(c.local, c.offset), Failure) << c.local.year << "-" << c.local.day;
  }
}

}  // namespace
}  // namespace crear

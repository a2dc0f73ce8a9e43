#include "app/progress_line.h"

#include <sstream>

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(ProgressLineTest, RedrawsAtMostTenTimesASecondAndClearsOnce) {
  ProgressLine::Clock::time_point now{};
  std::ostringstream err;
  ProgressLine line(err, [&] { return now; });
  RunStats stats;
  for (int ms = 0; ms < 1000; ms += 10) {
    now = ProgressLine::Clock::time_point(std::chrono::milliseconds(ms));
    stats.items = ms;
    line.Update(stats);
  }
  const std::string drawn = err.str();
  std::size_t draws = 0;
  for (std::size_t at = 0; (at = drawn.find("Scanned", at)) != std::string::npos; ++at) ++draws;
  EXPECT_EQ(draws, 10u);
  EXPECT_NE(drawn.find("Scanned 0 folders, 900 items"), std::string::npos);
  line.Clear();
  line.Clear();
  EXPECT_EQ(err.str(), drawn + "\r\033[K");
}

TEST(ProgressLineTest, ClearWithoutADrawWritesNothing) {
  std::ostringstream err;
  ProgressLine(err).Clear();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace crear

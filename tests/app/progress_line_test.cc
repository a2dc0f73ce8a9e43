/*
 * Drives ProgressLine with a clock and a terminal width that the tests control, and reads what it
 * draws from a string stream. Time moves only when a test sets it, so the redraw limit can be
 * counted exactly without waiting or a real terminal.
 */
#include "app/progress_line.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(ProgressLineTest, RedrawsAtMostTenTimesASecondAndClearsOnce) {
  ProgressLine::Clock::time_point now{};
  std::ostringstream err;
  ProgressLine line(
      err, [&] { return now; }, [] { return 0; });
  RunStats stats;
  // 100 updates come 10 ms apart and draw at 0, 100 and so on up to 900, which makes 10. Those
  // from 910 to 990 draw nothing, so the last text shows 900 items.
  for (int ms = 0; ms < 1000; ms += 10) {
    now = ProgressLine::Clock::time_point(std::chrono::milliseconds(ms));
    stats.items = ms;
    line.Update(stats);
  }
  const std::string drawn = err.str();
  std::size_t draws = 0;
  for (std::size_t at = 0; (at = drawn.find("scanned", at)) != std::string::npos; ++at) ++draws;
  EXPECT_EQ(draws, 10u);
  EXPECT_NE(drawn.find("\r\033[Kcrear-sitemap-cli: scanned 0 folders, 900 items"),
            std::string::npos);
  line.Clear();
  line.Clear();
  // The second Clear finds nothing drawn and adds no further erase sequence.
  EXPECT_EQ(err.str(), drawn + "\r\033[K");
}

TEST(ProgressLineTest, EveryLineFitsTheTerminalAsItIsNowSoNoneWraps) {
  ProgressLine::Clock::time_point now{};
  int columns = 24;
  std::ostringstream err;
  ProgressLine line(
      err, [&] { return now; }, [&] { return columns; });
  RunStats stats;
  for (int ms = 0; ms < 600; ms += 100) {
    now = ProgressLine::Clock::time_point(std::chrono::milliseconds(ms));
    if (ms == 300) columns = 40;  // the terminal grows
    stats.items = 123456789;
    line.Update(stats);
  }
  std::vector<std::string> drawn;
  const std::string text = err.str();
  for (std::size_t at = 0; (at = text.find("\r\033[K", at)) != std::string::npos;) {
    // Steps over the 4 bytes of the erase sequence. The last line has no carriage return after it,
    // and substr then takes the rest.
    at += 4;
    drawn.push_back(text.substr(at, text.find('\r', at) - at));
  }
  ASSERT_EQ(drawn.size(), 6u);
  // One column stays free: 24 columns give 23 characters, and 40 give 39.
  EXPECT_EQ(drawn[0], std::string("crear-sitemap-cli: scanned 0 folders").substr(0, 23));
  EXPECT_EQ(drawn[5].size(), 39u);
  for (const std::string& d : drawn) EXPECT_TRUE(d.starts_with("crear-sitemap-cli:")) << d;
}

TEST(ProgressLineTest, ClearWithoutADrawWritesNothing) {
  std::ostringstream err;
  ProgressLine(err).Clear();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace crear

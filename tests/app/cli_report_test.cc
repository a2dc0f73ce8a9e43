#include "app/cli_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace crear {
namespace {

// The summary's first words: a count, or that the run wrote nothing although it had
// something to list.
TEST(CliReportTest, TheSummarySaysWhenEveryEntryWasRefused) {
  const struct {
    std::uint64_t entries, items_refused, folders_refused;
    bool explain;
    const char* starts;
  } cases[] = {
      {3, 1, 0, false, "crear-sitemap-cli: 3 entries written; 1 item and 0 folders refused; "},
      {0, 2, 0, false, "crear-sitemap-cli: no entry written: see --explain; 2 items and 0 "},
      {0, 0, 4, false, "crear-sitemap-cli: no entry written: see --explain; 0 items and 4 "},
      {0, 2, 1, true, "crear-sitemap-cli: no entry written; 2 items and 1 folder refused; left "},
      {0, 0, 0, false, "crear-sitemap-cli: 0 entries written; 0 items and 0 folders refused; "},
  };
  for (const auto& c : cases) {
    RunStats stats;
    stats.entries = c.entries;
    stats.items_refused = c.items_refused;
    stats.folders_refused = c.folders_refused;
    std::ostringstream err;
    Report report(err);
    // With nothing refused, zero entries are plainly counted; the hint at --explain goes once
    // explain is true.
    ReportLimitsAndSummary(stats, 0, 1, 0, 0.5, c.explain, report);
    EXPECT_EQ(err.str().rfind(c.starts, 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace crear

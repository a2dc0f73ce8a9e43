// Tests of app/check_command.{h,cc} through the command line: --check of several files.
#include "app/check_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "engine/settings/settings_file.h"
#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

using Result = CliResult;

// Passes three lists of files to one --check through RunCli and compares the exit status and the
// whole standard output; the failing lists must also send a line about bad.xml to standard error.
TEST(CheckCommandTest, CheckTakesSeveralFilesAndGivesAVerdictEach) {
  TempDir dir;
  const std::string ns = "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'";
  const std::string good =
      dir.Write("good.xml", "<urlset " + ns + "><url><loc>http://x.example/a</loc></url></urlset>");
  const std::string bad = dir.Write(
      "bad.xml", "<urlset " + ns + "><url><loc>http://x.example/a b</loc></url></urlset>");
  // The order of the arguments is the order of the verdicts. In the third case the unreadable name
  // stands in the middle, so good.xml after it must still be checked, and kExitUsage wins over the
  // problem found in bad.xml.
  const struct {
    std::vector<std::string> files;
    int status;
    std::string out;
  } cases[] = {
      {{good}, kExitDone, good + ": valid\n"},
      {{good, bad}, kExitAborted, good + ": valid\n" + bad + ": 1 problem\n"},
      {{bad, dir / "none.xml", good},
       kExitUsage,
       bad + ": 1 problem\n" + (dir / "none.xml") + ": cannot be read\n" + good + ": valid\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const Result r = RunCli(args, MemoryFileSystem().Factory());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Both failing lists hold bad.xml, whose loc has a raw space. The match stops after "loc ",
    // leaving the wording of the reason free.
    if (c.status != kExitDone) {
      EXPECT_NE(r.err.find("crear-sitemap-cli: " + bad + ":1: loc "), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace crear

// Tests of app/output_set.{h,cc} through the command line: the run's outputs (sitemap,
// page set, changes) are one set, put in place together or not at all, and their changes
// never lost.
#include "app/output_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/sets/sitemap_files.h"
#include "platform/output_lock.h"
#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

namespace fs = std::filesystem;

// A run that fails at any stage of writing its set leaves every earlier file byte for byte,
// and the next run's changes still hold what it would have said.
TEST(OutputSetTest, AFailureAtAnyStageLeavesTheEarlierSetAndLosesNoChange) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html");
  const std::string s = dir / "s.xml";
  const std::string changes = dir / "changes.txt";
  ASSERT_EQ(
      RunCli(QuietRunArgs(s, {"--changes", changes, "--html", dir / "m.html"}), site.Factory())
          .status,
      kExitDone);
  site.AddFile("/site/new.html");
  const auto before = FilesIn(dir.path());
  const struct {
    const char* what;
    std::vector<std::string> more;
    std::function<void()> arrange;
  } cases[] = {
      {"the changes' folder missing", {"--changes", dir / "nodir/ch.txt"}, [] {}},
      {"the page's folder missing", {"--changes", changes, "--html", dir / "nodir/x.html"}, [] {}},
      {"a full disk", {"--changes", changes, "--html", dir / "m.html"}, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FileSizeLimit> full;
    if (std::string_view(c.what) == "a full disk") full.emplace(100);
    const CliResult r = RunCli(QuietRunArgs(s, c.more), site.Factory());
    full.reset();
    EXPECT_EQ(r.status, kExitAborted) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(FilesIn(dir.path()) == before);
  }
  // Standard output that fails: nothing written there counts as done.
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunCommandLine(QuietRunArgs(s, {"--changes", "-"}), out, err, site.Factory()),
            kExitAborted);
  EXPECT_NE(err.str().find("cannot write the changes to standard output"), std::string::npos)
      << err.str();
  EXPECT_TRUE(FilesIn(dir.path()) == before);

  const CliResult next = RunCli(QuietRunArgs(s, {"--changes", "-"}), site.Factory());
  EXPECT_EQ(next.status, kExitDone);
  EXPECT_EQ(next.out, "+ http://x.example/new.html\n");
}

// A second run on the same outputs waits for the first's lock, a bounded time, then gives
// up naming it, writing nothing: two runs at once never mix their files.
TEST(OutputSetTest, ASecondRunOnTheSameOutputsWaitsForTheLockThenGivesUp) {
  TempDir dir;
  dir.Write("site/a.html");
  fs::create_directories(dir / "out");
  const std::vector<std::string> args = {
      "--server=http://x.example", "--dir=" + dir / "site", "-o", dir / "out/s.xml", "--html",
      dir / "pages/m.html"};
  fs::create_directories(dir / "pages");
  setenv("CREAR_SITEMAP_LOCK_WAIT", "0.05", 1);
  for (const std::string& held : {dir / "out/other.xml", dir / "pages/other.html"}) {
    SCOPED_TRACE(held);
    const OutputLock first({held}, std::chrono::milliseconds(0));
    const CliResult r = RunCli(args, RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitAborted);
    EXPECT_NE(r.err.find("cannot write the outputs: another run holds the lock on " +
                         fs::path(held).parent_path().string()),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(FilesIn(dir / "out").empty());
    EXPECT_TRUE(FilesIn(dir / "pages").empty());
  }
  unsetenv("CREAR_SITEMAP_LOCK_WAIT");
  EXPECT_EQ(RunCli(args, RealFileSystemFactory()).status, kExitDone);
}

// The page set forgets its own past as the sitemap's children do: the pages of the earlier
// set that this one lacks are removed and said; nothing else is.
TEST(OutputSetTest, ThePageSetRemovesTheEarlierPagesItNoLongerHas) {
  TempDir dir;
  MemoryFileSystem site;
  for (const char* folder : {"a", "b", "c"}) {
    for (int i = 0; i < 3'000; ++i)
      site.AddFile("/site/" + std::string(folder) + "/" + std::to_string(i) + ".html");
  }
  const std::string map = dir / "map.html";
  const std::vector<std::string> args = {"--server=http://x.example", "--dir=/site", "--html", map};
  ASSERT_EQ(RunCli(args, site.Factory()).status, kExitDone);
  EXPECT_TRUE(fs::exists(dir / "map-3.html"));
  dir.Write("map-9.html", "not named by the page: kept");
  site.Remove("/site/c");
  const CliResult r = RunCli(args, site.Factory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_FALSE(fs::exists(dir / "map-3.html"));
  EXPECT_TRUE(fs::exists(dir / "map-2.html"));
  EXPECT_EQ(Slurp(dir / "map-9.html"), "not named by the page: kept");
  EXPECT_NE(r.err.find("removed " + (dir / "map-3.html") +
                       ", which the earlier page named and this one does not"),
            std::string::npos)
      << r.err;
}

// An earlier set that cannot be read whole is named, its changes are listed from what
// could be read, and the run ends with exit 3.
TEST(OutputSetTest, AnEarlierSetThatCannotBeReadWholeIsNamedAndExitsThree) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html");
  site.AddFile("/site/b.html");
  const std::string s = dir / "s.xml";
  const std::string whole =
      "<?xml version='1.0' encoding='UTF-8'?>\n<urlset xmlns='http://www.sitemaps.org/schemas/"
      "sitemap/0.9'>\n<url><loc>http://x.example/a.html</loc></url>\n<url><loc>http://x.example/"
      "gone.html</loc></url>\n<url><loc>http://x.example/late.html</loc></url>\n</urlset>\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string said;
    std::string changes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.find("<url><loc>http://x.example/late")),
       "is cut short or not well-formed XML",
       "+ http://x.example/b.html\n- http://x.example/gone.html\n"},
      {"a bomb", Gzip(std::string(kMaxBytes + 10, ' ')), "once decompressed",
       "+ http://x.example/a.html\n+ http://x.example/b.html\n"},
      {"not a sitemap", "<html><body>hello</body></html>", "is not a sitemap",
       "+ http://x.example/a.html\n+ http://x.example/b.html\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(s, std::ios::binary | std::ios::trunc) << c.bytes;
    const CliResult r = RunCli(QuietRunArgs(s, {"--changes", "-"}), site.Factory());
    EXPECT_EQ(r.status, kExitFailuresPassedOver);
    EXPECT_EQ(r.out, c.changes);
    EXPECT_NE(r.err.find("the earlier sitemap set could not be read whole: " + s),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

// A device or named pipe as FILE takes one file, never files beside it.
TEST(OutputSetTest, ADeviceThatASplitSetWouldNeedIsAUsageError) {
  MemoryFileSystem site;
  for (int i = 0; i <= 50'000; ++i) site.AddFile("/site/p" + std::to_string(i) + ".html");
  const CliResult r =
      RunCli({"--server=http://x.example", "--dir=/site", "-q", "-o", "/dev/null"}, site.Factory());
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("/dev/null is a device or named pipe"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("/dev/null-1"));
  EXPECT_EQ(
      RunCli({"--server=http://x.example", "--dir=/site", "-q", "--no-split", "-o", "/dev/null"},
             site.Factory())
          .status,
      kExitDone);
}

// A device is written before any file of the set is renamed: one whose write fails leaves
// every file as it was. A device cannot hold a set of pages either: that is a usage error
// before anything is written.
TEST(OutputSetTest, ADeviceIsWrittenBeforeTheRenamesAndNeedsNoPageBesideIt) {
  TempDir dir;
  dir.Write("site/a.html");
  const std::string sitemap = dir / "out/s.xml", changes = dir / "out/c.txt";
  fs::create_directories(dir / "out");
  const auto run = [&](const std::string& html) {
    return RunCli({"--server=http://x.example", "--dir=" + dir / "site", "-q", "-o", sitemap,
                   "--changes", changes, "--html", html},
                  RealFileSystemFactory());
  };
  ASSERT_EQ(run(dir / "out/map.html").status, kExitDone);
  const auto before = FilesIn(dir / "out");
  dir.Write("site/b.html");
  const CliResult full = run("/dev/full");
  EXPECT_EQ(full.status, kExitAborted);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  EXPECT_EQ(FilesIn(dir / "out"), before);

  MemoryFileSystem site;
  for (int i = 0; i <= 5'000; ++i)
    site.AddFile("/site/d" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".html");
  const CliResult pages = RunCli({"--server=http://x.example", "--dir=/site", "-q", "-o", sitemap,
                                  "--changes", changes, "--html", "/dev/null"},
                                 site.Factory());
  EXPECT_EQ(pages.status, kExitUsage);
  EXPECT_NE(
      pages.err.find("the page for people needs 4 pages, and /dev/null is a device or named pipe"),
      std::string::npos)
      << pages.err;
  EXPECT_FALSE(fs::exists("/dev/null-1.html"));
  EXPECT_EQ(FilesIn(dir / "out"), before);
}

}  // namespace
}  // namespace crear

namespace crear {
namespace {

// With lastmod = "content", the dates file goes with the set: what the run could not judge
// keeps its record, a run that fails writes none, and the file is never an entry.
TEST(OutputSetTest, TheDatesGoWithTheSetAndWhatWasHeldBackKeepsItsRecord) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html", "<main>A</main>", {2026, 1, 1, 0, 0, 0});
  site.AddFile("/site/docs/b.pdf", "B", {2026, 1, 2, 0, 0, 0});
  const std::string s = dir / "s.xml";
  const std::vector<std::string> content = {"--lastmod", "content"};
  ASSERT_EQ(RunCli(QuietRunArgs(s, content), site.Factory()).status, kExitDone);
  const std::string first = Slurp(s + ".dates");
  EXPECT_NE(first.find("\t2026-01-02T00:00:00Z\t1\t1767312000\thttp://x.example/docs/b.pdf\n"),
            std::string::npos)
      << first;
  // The folder that holds b.pdf cannot be listed this run: its record stays as it was.
  site.FailNext(MemoryFileSystem::Call::kFiles, "/site/docs");
  std::vector<std::string> skip = content;
  skip.push_back("--on-error=skip");
  const CliResult held = RunCli(QuietRunArgs(s, skip), site.Factory());
  EXPECT_EQ(held.status, kExitFailuresPassedOver) << held.err;
  EXPECT_EQ(Slurp(s).find("b.pdf"), std::string::npos);
  EXPECT_EQ(Slurp(s + ".dates"), first);
  // A run that fails as it writes the set leaves the dates as they were.
  site.AddFile("/site/c.html", "<main>C</main>");
  {
    FileSizeLimit full(100);
    EXPECT_EQ(RunCli(QuietRunArgs(s, content), site.Factory()).status, kExitAborted);
  }
  EXPECT_EQ(Slurp(s + ".dates"), first);
}

}  // namespace
}  // namespace crear

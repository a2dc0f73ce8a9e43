// Tests of app/sitemap_changes.{h,cc} through the command line: what was added, removed
// and redated since the earlier set, and what a run could not judge held back.
#include "app/sitemap_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

// A site in memory with `pages` pages: past 50,000 its sitemap is split.
MemoryFileSystem Site(int pages) {
  MemoryFileSystem site;
  for (int i = 0; i < pages; ++i) site.AddFile("/site/p" + std::to_string(i) + ".html");
  return site;
}

TEST(SitemapChangesTest, ChangesListWhatWasAddedRemovedAndRedatedSinceTheLastSet) {
  TempDir dir;
  const std::string file = dir / "out/sitemap.xml";
  const std::string changes = dir / "changes.txt";
  const auto run = [&](const MemoryFileSystem& site, bool gzip) {
    const std::string out = gzip ? file + ".gz" : file;
    return RunCli({"--server=http://x.example", "--dir=/site", "--protocol=0.9", "-o", out,
                   "--output-url=http://x.example/sitemap.xml", "--changes", changes},
                  site.Factory());
  };
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip);
    std::filesystem::create_directories(dir / "out");
    MemoryFileSystem site;
    site.AddFile("/site/a.html", "", DateTime{2020, 1, 1, 0, 0, 0});
    site.AddFile("/site/b&c.html", "", DateTime{2020, 1, 1, 0, 0, 0});
    site.AddFile("/site/gone.html", "", DateTime{2020, 1, 1, 0, 0, 0});
    const CliResult first = run(site, gzip);
    ASSERT_EQ(first.status, kExitDone) << first.err;
    EXPECT_EQ(Slurp(changes),
              "+ http://x.example/a.html\n+ http://x.example/b&c.html\n"
              "+ http://x.example/gone.html\n");  // a first run: all added
    site.Remove("/site/gone.html");
    site.AddFile("/site/b&c.html", "x", DateTime{2021, 1, 1, 0, 0, 0});
    site.AddFile("/site/new.html", "", DateTime{2020, 1, 1, 0, 0, 0});
    ASSERT_EQ(run(site, gzip).status, kExitDone);
    EXPECT_EQ(Slurp(changes),
              "~ http://x.example/b&c.html\n+ http://x.example/new.html\n"
              "- http://x.example/gone.html\n");
    ASSERT_EQ(run(site, gzip).status, kExitDone);
    EXPECT_EQ(Slurp(changes), "");  // nothing changed
    std::filesystem::remove_all(dir / "out");
  }
  // Across a split set: the index's children are read too.
  std::filesystem::create_directories(dir / "out");
  MemoryFileSystem big = Site(50'001);
  ASSERT_EQ(run(big, false).status, kExitDone);
  big.Remove("/site/p7.html");
  ASSERT_EQ(run(big, false).status, kExitDone);
  EXPECT_EQ(Slurp(changes), "- http://x.example/p7.html\n");
  const CliResult no_output =
      RunCli({"--server=http://x.example", "--dir=/site", "--changes", "-"}, big.Factory());
  EXPECT_EQ(no_output.status, kExitUsage);
  EXPECT_NE(no_output.err.find("--changes needs -o FILE"), std::string::npos);
}

// The earlier set's URLs are held as hashes; those the new set lacks are read again for
// their text: each once, in the earlier set's order, the held back ones counted instead.
TEST(SitemapChangesTest, RemovedURLsComeOnceEachInTheEarlierSetsOrder) {
  TempDir dir;
  const std::string file = dir / "sitemap.xml";
  std::string xml =
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
  for (const char* page : {"z", "b", "z", "c", "a", "d/1", "d/2"}) {
    xml += std::string("<url><loc>http://x.example/") + page + "</loc></url>\n";
  }
  std::ofstream(file, std::ios::binary) << xml << "</urlset>\n";
  ChangesList changes(file);
  std::string out;
  changes.Entry("http://x.example/b", "", out);
  changes.Entry("http://x.example/new", "", out);
  changes.HoldBack("http://x.example/d/", true);
  changes.Removed(out);
  EXPECT_EQ(out,
            "+ http://x.example/new\n- http://x.example/z\n- http://x.example/c\n"
            "- http://x.example/a\n");
  EXPECT_EQ(changes.held_back(), 2u);
  // Every URL there still: nothing removed.
  ChangesList all(file);
  std::string none;
  for (const char* page : {"a", "b", "c", "d/1", "d/2", "z"}) {
    all.Entry(std::string("http://x.example/") + page, "", none);
  }
  all.Removed(none);
  EXPECT_EQ(none, "");
}

// A generator's own index at the site's root names its children by their paths below it:
// the changes read them as --check finds them, the run ends well, and the children that
// stay are named.
TEST(SitemapChangesTest, AGeneratorsIndexIsReadWithItsChildrenBelowIt) {
  TempDir dir;
  const std::string urlset =
      "<?xml version='1.0' encoding='UTF-8'?>\n<urlset "
      "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
  dir.Write("out/en/sitemap.xml", urlset +
                                      "<url><loc>http://x.example/en/a.html</loc><lastmod>"
                                      "2020-01-01T00:00:00Z</lastmod></url>\n</urlset>\n");
  dir.Write("out/ca/sitemap.xml",
            urlset + "<url><loc>http://x.example/ca/gone.html</loc></url>\n</urlset>\n");
  const std::string index = dir.Write(
      "out/sitemap.xml",
      "<?xml version='1.0' encoding='UTF-8'?>\n<sitemapindex "
      "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n<sitemap><loc>http://x.example/"
      "en/sitemap.xml</loc></sitemap>\n<sitemap><loc>http://x.example/ca/sitemap.xml</loc>"
      "</sitemap>\n</sitemapindex>\n");
  MemoryFileSystem site;
  site.AddFile("/site/en/a.html", "", DateTime{2020, 1, 1, 0, 0, 0});
  site.AddFile("/site/new.html", "", DateTime{2020, 1, 1, 0, 0, 0});
  const CliResult r = RunCli(
      {"--server=http://x.example", "--dir=/site", "-o", index, "--changes", "-"}, site.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.out, "+ http://x.example/new.html\n- http://x.example/ca/gone.html\n");
  // Ours now replaces the generator's index; its children are not ours to remove.
  EXPECT_NE(r.err.find("crear-sitemap-cli: warning: the earlier index named 2 sitemaps of "
                       "another program's, which stay on the site and are still served: " +
                       dir / "out/en/sitemap.xml" + ", " + dir / "out/ca/sitemap.xml" +
                       "; remove them, or keep the program from writing them\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/en/sitemap.xml"));
}

// Dates are compared as the times they name, whoever wrote them: another zone's notation,
// a fraction of a second or a date alone is no change.
TEST(SitemapChangesTest, DatesAreComparedAsInstants) {
  const struct {
    const char* earlier;
    const char* now;
    bool changed;
  } cases[] = {
      {"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00Z", false},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z", false},
      {"2024-05-01T10:00:00.123Z", "2024-05-01T10:00:00Z", false},
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:01Z", true},
      {"2024-05-01", "2024-05-01T23:59:59Z", false},
      {"2024-05-01T00:00:00Z", "2024-05-01", false},
      {"2024-05-01", "2024-05-02T00:00:00Z", true},
      {"2024-05-01T23:30:00-01:00", "2024-05-02", false},  // 00:30 on the 2nd in UTC
      {"2024-05-01T23:30:00-01:00", "2024-05-01", true},
      {"2024-05-01", "2024-05-02", true},
      {"soon", "soon", false},  // no date: only the same text is the same
      {"soon", "2024-05-01", true},
  };
  TempDir dir;
  std::string earlier =
      "<?xml version='1.0' encoding='UTF-8'?>\n<urlset "
      "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    earlier += "<url><loc>http://x.example/" + std::to_string(i) + "</loc><lastmod>" +
               cases[i].earlier + "</lastmod></url>\n";
  }
  ChangesList list(dir.Write("s.xml", earlier + "</urlset>\n"));
  ASSERT_EQ(list.unreadable(), "");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].earlier) + " then " + cases[i].now);
    std::string out;
    const std::string url = "http://x.example/" + std::to_string(i);
    list.Entry(url, cases[i].now, out);
    EXPECT_EQ(out, cases[i].changed ? "~ " + url + "\n" : "");
  }
}

// A generator's sitemap, dated in "+00:00", against a run that writes "Z": no change.
TEST(SitemapChangesTest, AnEarlierSetInAnotherZonesNotationChangesNothing) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html", "", DateTime{2024, 5, 1, 10, 0, 0});
  site.AddFile("/site/b.html", "", DateTime{2024, 5, 1, 11, 0, 0});
  const std::string s = dir.Write(
      "s.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<urlset "
      "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n  <url>\n    "
      "<loc>http://x.example/a.html</loc>\n    <lastmod>2024-05-01T10:00:00+00:00</lastmod>\n"
      "  </url>\n  <url>\n    <loc>http://x.example/b.html</loc>\n    "
      "<lastmod>2024-05-01T13:00:00+02:00</lastmod>\n  </url>\n</urlset>\n");
  const CliResult r = RunCli(QuietRunArgs(s, {"--changes", "-"}), site.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// What a run could not judge (a folder skipped, robots.txt unread) is neither added nor
// removed, and the summary counts it; the next good run tells no change for it.
TEST(SitemapChangesTest, ChangesHoldBackWhatTheRunCouldNotJudge) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html");
  site.AddFile("/site/shut/b.html");
  site.AddFile("/site/shut/deep/c.html");
  site.AddFile("/site/robots.txt", "User-agent: *\nDisallow:\n");
  const std::string s = dir / "s.xml";
  ASSERT_EQ(RunCli(QuietRunArgs(s, {"--changes", "-"}), site.Factory()).status, kExitDone);
  const struct {
    const char* what;
    std::vector<std::string> more;
    std::function<void()> arrange;
    std::uint64_t held;
  } cases[] = {
      {"a folder skipped",
       {"--on-error=skip"},
       [&] { site.FailNext(MemoryFileSystem::Call::kFiles, "/site/shut"); },
       2},
      {"robots.txt unread",
       {"--robots", "--on-error=ignore"},
       [&] { site.FailNext(MemoryFileSystem::Call::kOpen, "/site/robots.txt"); },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    std::vector<std::string> args = {
        "--server=http://x.example", "--dir=/site", "-o", s, "--changes", "-"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const CliResult r = RunCli(args, site.Factory());
    EXPECT_EQ(r.status, kExitFailuresPassedOver) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::to_string(c.held) + " URLs of the earlier set held back from the "
                                                  "changes, not judged this run"),
              std::string::npos)
        << r.err;
    // Against what that run wrote, the next good run tells the truth.
    const CliResult next = RunCli(QuietRunArgs(s, {"--changes", "-"}), site.Factory());
    EXPECT_EQ(next.status, kExitDone) << next.err;
    if (std::string_view(c.what) == "a folder skipped") {
      EXPECT_EQ(next.out, "+ http://x.example/shut/b.html\n+ http://x.example/shut/deep/c.html\n");
    }
  }
}

}  // namespace
}  // namespace crear

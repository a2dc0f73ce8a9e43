// Tests of app/plan_checks.{h,cc} through the command line: what a run would write is
// checked once, before the run: outputs that clash, a settings file's paths, and the run's
// own outputs, which the walk never lists.
#include "app/plan_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

namespace fs = std::filesystem;

// Outputs that would land on one file, or one at another's child's name, are refused before
// the run, naming both, and nothing is written.
TEST(PlanChecksTest, OutputsThatClashAreRefusedBeforeTheRunNamingBoth) {
  TempDir dir;
  MemoryFileSystem site;
  site.AddFile("/site/a.html");
  dir.Write("out/s.xml", "old");
  fs::create_symlink(dir / "out/s.xml", dir / "out/link.txt");
  const std::string s = dir / "out/s.xml";
  const struct {
    std::vector<std::string> more;
    std::string named;  // what the message must hold besides -o's file
  } cases[] = {
      {{"--changes", s}, "--changes '" + s + "'"},
      {{"--html", s}, "--html '" + s + "'"},
      {{"--changes", dir / "out/link.txt"}, "--changes '" + (dir / "out/link.txt") + "'"},
      {{"--html", dir / "out/s-1.xml"}, "--html '" + (dir / "out/s-1.xml") + "'"},
      {{"--changes", dir / "out/../out/s-2.xml"}, "s-2.xml"},
      {{"--html", dir / "out/m.html", "--changes", dir / "out/m-1.html"}, "--changes"},
  };
  const auto before = FilesIn(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const CliResult r = RunCli(QuietRunArgs(s, c.more), site.Factory());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\n"), r.err.size() - 1) << r.err;  // one line, before the run
    EXPECT_TRUE(FilesIn(dir.path()) == before);
  }
}

// A page for people named by the site's settings file lies in the site: a contributor's
// settings cannot write over a file of the user's, by a path or through a link.
TEST(PlanChecksTest, ASettingsFilesPageOutsideTheSiteIsRefused) {
  TempDir dir;
  dir.Write("site/a.html");
  dir.Write("victim/notes.txt", "mine");
  fs::create_symlink(dir / "victim", dir / "site/away");
  fs::create_symlink(dir / "victim/notes.txt", dir / "site/notes.html");
  for (const std::string& page : {std::string("../victim/notes.txt"), dir / "victim/notes.txt",
                                  std::string("away/x.html"), std::string("notes.html")}) {
    SCOPED_TRACE(page);
    dir.Write("site/crear-sitemap.toml", "# the page\nhtml = \"" + page + "\"\n");
    const CliResult r =
        RunCli({"--server=http://x.example", "--dir=" + (dir / "site")}, RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err, "crear-sitemap-cli: settings refused: " + (dir / "site/crear-sitemap.toml") +
                         ":2: html: '" + page + "' lies outside the site's folder " +
                         (dir / "site") + "\n");
    EXPECT_EQ(Slurp(dir / "victim/notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir / "victim/x.html"));
  }
  // On the command line, a path may go anywhere.
  dir.Write("site/crear-sitemap.toml", "html = \"map.html\"\n");
  EXPECT_EQ(RunCli({"--server=http://x.example", "--dir=" + (dir / "site"), "-q", "--html",
                    dir / "victim/map.html"},
                   RealFileSystemFactory())
                .status,
            kExitDone);
  EXPECT_TRUE(fs::exists(dir / "victim/map.html"));
}

// A path the settings file names never replaces a file of the site's that this run did not
// make, nor another output: the usage error names both, and nothing is written.
TEST(PlanChecksTest, ASettingsFilesPathNeverReplacesASiteFileOrAnotherOutput) {
  const std::string kKey = "0123456789abcdef";
  const std::string kPush = "indexnow = \"http://127.0.0.1:9/indexnow\"\nindexnow_key = \"" + kKey +
                            "\"\nearlier = \"none\"\n";
  const struct {
    const char* what;
    std::string settings;
    std::vector<std::string> more;  // after -o site/sitemap.xml
    std::string said;               // {site} for the site's folder
  } cases[] = {
      {"a key's file over a page",
       kPush + "indexnow_key_location = \"p.html\"\n",
       {},
       "settings refused: {site}/crear-sitemap.toml:4: indexnow_key_location: '/p.html' would "
       "write over {site}/p.html, a file of the site's"},
      {"a key's file at its root name over another file",
       kPush,
       {},
       "settings refused: indexnow_key: the key's file would write over {site}/" + kKey +
           ".txt, a file of the site's"},
      {"the page over the settings file",
       "html = \"crear-sitemap.toml\"\n",
       {},
       "settings refused: {site}/crear-sitemap.toml:1: html: 'crear-sitemap.toml' would write "
       "over {site}/crear-sitemap.toml, a file of the site's"},
      {"the page over a page",
       "html = \"p.html\"\n",
       {},
       "settings refused: {site}/crear-sitemap.toml:1: html: 'p.html' would write over "
       "{site}/p.html, a file of the site's"},
      {"a key's file at a child's name",
       kPush + "indexnow_key_location = \"sitemap-1.xml\"\n",
       {},
       "{site}/crear-sitemap.toml:4: indexnow_key_location '{site}/sitemap-1.xml' has the name "
       "of one of the files beside -o '{site}/sitemap.xml' that go with it"},
      {"the dates over a page",
       "lastmod = \"content\"\ndates_file = \"p.html\"\n",
       {},
       "settings refused: {site}/crear-sitemap.toml:2: dates_file: 'p.html' would write over "
       "{site}/p.html, a file of the site's"},
      {"the dates outside the site",
       "lastmod = \"content\"\ndates_file = \"../kept.dates\"\n",
       {},
       "settings refused: {site}/crear-sitemap.toml:2: dates_file: '../kept.dates' lies outside "
       "the site's folder {site}"},
      {"the dates at the sitemap's child",
       "lastmod = \"content\"\n",
       {"--dates", "{site}/sitemap-1.xml"},
       "--dates '{site}/sitemap-1.xml' has the name of one of the files beside -o "
       "'{site}/sitemap.xml' that go with it"},
      {"the changes at the list still to push",
       kPush,
       {"--changes", "{site}/sitemap.xml.indexnow"},
       "--changes '{site}/sitemap.xml.indexnow' and the list still to push "
       "'{site}/sitemap.xml.indexnow' name the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string site = dir / "site";
    const auto at_site = [&site](std::string text) {
      for (std::size_t at; (at = text.find("{site}")) != std::string::npos;) {
        text.replace(at, 6, site);
      }
      return text;
    };
    dir.Write("site/p.html", "mine");
    if (c.settings == kPush && c.more.empty()) dir.Write("site/" + kKey + ".txt", "not the key");
    dir.Write("site/crear-sitemap.toml", c.settings);
    const auto before = FilesIn(site);
    std::vector<std::string> args = {"--server=http://x.example", "--dir=" + site, "-o",
                                     site + "/sitemap.xml"};
    for (const std::string& more : c.more) args.push_back(at_site(more));
    const CliResult r = RunCli(args, RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(at_site(c.said)), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(site), before);
  }
  // What is ours is written again: the page of an earlier run, a key's file holding its key.
  TempDir dir;
  dir.Write("site/a.html");
  dir.Write("site/" + kKey + ".txt", kKey + "\n");
  dir.Write("site/crear-sitemap.toml", kPush + "html = \"map.html\"\n");
  for (int run = 0; run < 2; ++run) {
    const CliResult r = RunCli({"--server=http://x.example", "--dir=" + (dir / "site"), "-q",
                                "--no-indexnow", "-o", dir / "site/sitemap.xml"},
                               RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitDone) << r.err;
  }
  EXPECT_EQ(Slurp(dir / ("site/" + kKey + ".txt")), kKey);
}

// No output of the run, in any format, is listed as an entry of the site it lies in.
TEST(PlanChecksTest, TheRunsOwnOutputsAreNeverListed) {
  TempDir dir;
  dir.Write("site/a.html");
  dir.Write("site/sitemap-7.txt", "an earlier child");
  dir.Write("site/changes.txt");
  dir.Write("site/map.html");
  dir.Write("site/other.txt");
  for (int run = 0; run < 2; ++run) {
    const CliResult r = RunCli({"--server=http://x.example", "--dir=" + (dir / "site"), "-q", "-o",
                                dir / "site/sitemap.txt", "--changes", dir / "site/changes.txt",
                                "--html", dir / "site/map.html"},
                               RealFileSystemFactory());
    ASSERT_EQ(r.status, kExitDone) << r.err;
  }
  EXPECT_EQ(Slurp(dir / "site/sitemap.txt"),
            "http://x.example/a.html\nhttp://x.example/other.txt\n");
}

}  // namespace
}  // namespace crear

// Tests of app/init_command.{h,cc} through the command line: the settings template, what
// it names, and the IndexNow key it holds.
#include "app/init_command.h"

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

TEST(InitCommandTest, InitRecognisesAGeneratorsOutputAndLeavesOutItsByProducts) {
  TempDir dir;
  dir.Write("docs/.buildinfo");
  dir.Write("docs/index.html");
  dir.Write("docs/_sources/index.rst.txt");
  dir.Write("docs/searchindex.js");
  ASSERT_EQ(RunCli({"--init", "--dir=" + (dir / "docs")}, RealFileSystemFactory()).status,
            kExitDone);
  const std::string written = Slurp(dir / "docs/crear-sitemap.toml");
  EXPECT_NE(written.find("# This folder is the output of Sphinx (by its .buildinfo or the like): "
                         "exclude leaves out its by-products, _sources/, searchindex.js, "
                         "objects.inv, .buildinfo.\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("\nexclude = [\"_sources/\", \"searchindex.js\", \"objects.inv\", "
                         "\".buildinfo\"]\n"),
            std::string::npos)
      << written;
  // Dated by content, since every build rewrites every file; the published set named for
  // builds into an empty folder.
  EXPECT_NE(written.find("\n# \"content\" here: Sphinx rewrites every file on every build"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("\nlastmod = \"content\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("earlier = \"site\" reads the published sitemap and its dates from the "
                         "site instead.\n# earlier = \"site\"\n"),
            std::string::npos)
      << written;
  const Result run =
      RunCli({"--server=http://x", "--dir=" + (dir / "docs"), "-q", "-o", dir / "docs/sitemap.xml"},
             RealFileSystemFactory());
  EXPECT_EQ(run.status, kExitDone) << run.err;
  const std::string sitemap = Slurp(dir / "docs/sitemap.xml");
  EXPECT_EQ(sitemap.find("_sources"), std::string::npos) << sitemap;
  EXPECT_NE(sitemap.find("<loc>http://x/index.html</loc>"), std::string::npos) << sitemap;
  EXPECT_NE(Slurp(dir / "docs/sitemap.xml.dates").find("\thttp://x/index.html\n"),
            std::string::npos);
  // A folder of no generator it knows: the plain template.
  dir.Write("plain/index.html");
  ASSERT_EQ(RunCli({"--init", "--dir=" + (dir / "plain")}, RealFileSystemFactory()).status,
            kExitDone);
  EXPECT_EQ(Slurp(dir / "plain/crear-sitemap.toml").find("output of"), std::string::npos);
}

TEST(InitCommandTest, InitWritesEverySettingOnceAndReadsBackAsNone) {
  TempDir dir;
  dir.Write("site/a.html");
  const Result first = RunCli({"--init", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  ASSERT_EQ(first.status, kExitDone) << first.err;
  const std::string written = Slurp(dir / "site/crear-sitemap.toml");
  // The protocol in a comment only: unnamed, a run takes the one its settings need.
  EXPECT_NE(written.find("\n# protocol = \"0.84\"\n"), std::string::npos) << written;
  for (const char* key :
       {"priority", "lastmod", "extensions", "folder_words", "excluded_names", "exclude",
        "follow_links", "robots", "canonical", "redirects", "index_urls", "index_names"}) {
    EXPECT_NE(written.find(std::string("\n") + key + " = "), std::string::npos) << key;
  }
  // Read back, the same sitemap as with no settings file at all.
  const Result with =
      RunCli({"--server=http://x", "--dir=" + (dir / "site"), "-q"}, RealFileSystemFactory());
  const std::string kept = written;
  std::filesystem::remove(dir / "site/crear-sitemap.toml");
  const Result without =
      RunCli({"--server=http://x", "--dir=" + (dir / "site"), "-q"}, RealFileSystemFactory());
  EXPECT_EQ(with.status, kExitDone) << with.err;
  EXPECT_EQ(with.out, without.out);
  // Never over a file that is there.
  dir.Write("site/crear-sitemap.toml", "protocol = \"0.9\"\n");
  const Result again = RunCli({"--init", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  EXPECT_EQ(again.status, kExitUsage);
  EXPECT_NE(again.err.find("is there already; nothing was written"), std::string::npos);
  EXPECT_EQ(Slurp(dir / "site/crear-sitemap.toml"), "protocol = \"0.9\"\n");
}

TEST(InitCommandTest, InitWritesAFreshIndexNowKeyThatTheSettingsTake) {
  TempDir one, two;
  for (const TempDir* dir : {&one, &two}) {
    ASSERT_EQ(RunCli({"--init", "--dir", dir->path()}, RealFileSystemFactory()).status, kExitDone);
  }
  const auto key_of = [](const TempDir& dir) {
    const std::string text = *FileText(dir / "crear-sitemap.toml");
    const std::size_t at = text.find("\nindexnow_key = \"");
    return at == std::string::npos ? std::string() : text.substr(at + 17, 32);
  };
  EXPECT_EQ(key_of(one).size(), 32u);
  EXPECT_NE(key_of(one), key_of(two));
  // Read back, it is the settings of no file but for the key, which needs an endpoint.
  RealFileSystem fs;
  const SiteSettings read = LoadSiteSettings(fs, one / "crear-sitemap.toml", true);
  EXPECT_EQ(read.indexnow_key, key_of(one));
  EXPECT_FALSE(read.indexnow);
}

// A generator's output is made anew by every build: --init writes the settings to its
// project's folder, and every later build's run reads them there, saying so.
TEST(InitCommandTest, AGeneratedSitesSettingsLiveInItsProjectAcrossRebuilds) {
  TempDir dir;
  dir.Write("blog/hugo.toml");
  const auto build = [&] {
    std::filesystem::remove_all(dir / "blog/public");
    dir.Write("blog/public/index.html",
              "<html><head><meta name=\"generator\" content=\"Hugo 0.121.1\"></head>");
    dir.Write("blog/public/drafts/a.html");
    dir.Write("blog/public/post.html");
  };
  build();
  const std::string site = dir / "blog/public";
  Result r = RunCli({"--init", "--dir", site}, RealFileSystemFactory());
  ASSERT_EQ(r.status, kExitDone) << r.err;
  const std::string settings = dir / "blog/crear-sitemap.toml";
  EXPECT_EQ(r.err, "crear-sitemap-cli: wrote " + settings +
                       ": every setting with its built-in value\n"
                       "crear-sitemap-cli: it lies in the project's folder of this Hugo output, "
                       "which every build makes anew; runs on " +
                       site + " read it while that folder holds no settings file of its own\n");
  EXPECT_NE(Slurp(settings).find("This folder is the output of Hugo (by its root page's "
                                 "generator tag)."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(site + "/crear-sitemap.toml"));
  dir.Write("blog/crear-sitemap.toml", "exclude = [\"drafts/\"]\n");
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    build();
    r = RunCli({"--server=http://x", "--dir", site}, RealFileSystemFactory());
    ASSERT_EQ(r.status, kExitDone) << r.err;
    EXPECT_TRUE(r.err.starts_with("crear-sitemap-cli: read the settings of " + settings +
                                  ": the site's folder holds none, and is a generator's "
                                  "output\n"))
        << r.err;
    EXPECT_EQ(r.out.find("drafts/a.html"), std::string::npos) << r.out;  // its exclude holds
    EXPECT_NE(r.out.find("<loc>http://x/post.html</loc>"), std::string::npos);
  }
  // A settings file of the output's own comes first, and --init writes none over it.
  dir.Write("blog/public/crear-sitemap.toml");
  r = RunCli({"--server=http://x", "--dir", site}, RealFileSystemFactory());
  EXPECT_EQ(r.err.find("read the settings of"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("drafts/a.html"), std::string::npos);
  r = RunCli({"--init", "--dir", site}, RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find(site + "/crear-sitemap.toml is there already"), std::string::npos) << r.err;
  // The project's file is outside input too: never read through a link that leaves it.
  std::filesystem::remove(site + "/crear-sitemap.toml");
  std::filesystem::remove(settings);
  dir.Write("secret.toml", "S3cr3t = 1\n");
  std::filesystem::create_symlink("../secret.toml", settings);
  r = RunCli({"--server=http://x", "--dir", site}, RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("settings refused: " + settings +
                       " is a link that leads outside the project's folder; it is not read"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("S3cr3t"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace crear

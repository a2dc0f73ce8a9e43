// Tests of engine/history_cache.{h,cc}, and of SiteHistory::Read with a cache folder over
// temporary repositories made with git: the dates are those of a whole read, whatever the
// cache holds.
#include "engine/history/history_cache.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/history/site_history.h"
#include "tests/support/git_repo.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HistoryCacheTest, KeptDatesAreReadBackAndAnythingElseIsNotTrusted) {
  TempDir dir;
  const std::string file = HistoryCacheFile(dir / "cache/crear-sitemap", "/srv/site");
  CachedDates dates{std::string(40, 'a'),
                    {{"/a.html", 1500000000}, {"/odd\nname \xC3\xA9.html", 1600000000}}};
  ASSERT_TRUE(WriteHistoryCache(file, "/srv/site", dates));
  const std::optional<CachedDates> back = ReadHistoryCache(file, "/srv/site");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->commit, dates.commit);
  EXPECT_EQ(back->committed, dates.committed);
  EXPECT_FALSE(ReadHistoryCache(file, "/srv/other"));  // another site's
  EXPECT_FALSE(ReadHistoryCache(dir / "none", "/srv/site"));

  const std::string good = Read(file);
  const struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"a byte changed", std::string(good).replace(good.find("1500000000"), 1, "2")},
      {"cut short", good.substr(0, good.size() / 2)},
      {"another version", std::string(good).replace(good.find(" 1\n"), 3, " 2\n")},
      {"empty", ""},
      {"no sum", good.substr(0, good.rfind("sum "))},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    dir.Write("damaged", c.text);
    EXPECT_FALSE(ReadHistoryCache(dir / "damaged", "/srv/site"));
  }

  // A link at the cache's place is replaced, never written through.
  dir.Write("victim", "mine");
  const std::string linked = dir / "cache/crear-sitemap/linked";
  ASSERT_EQ(symlink((dir / "victim").c_str(), linked.c_str()), 0);
  ASSERT_TRUE(WriteHistoryCache(linked, "/srv/site", dates));
  EXPECT_EQ(Read(dir / "victim"), "mine");
  EXPECT_TRUE(ReadHistoryCache(linked, "/srv/site"));
}

TEST(HistoryCacheTest, TheFolderIsTheUsersCacheFolder) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string saved = xdg != nullptr ? xdg : "";
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/";
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(DefaultHistoryCacheFolder(), "/x/cache/crear-sitemap");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultHistoryCacheFolder(), "/home/u/.cache/crear-sitemap");
  setenv("HOME", home.c_str(), 1);
  if (xdg != nullptr) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  if (xdg == nullptr) unsetenv("XDG_CACHE_HOME");
}

// The dates of every file, as a SiteHistory gives them.
std::map<std::string, std::time_t> Dates(const SiteHistory& history,
                                         const std::vector<std::string>& paths) {
  std::map<std::string, std::time_t> dates;
  for (const std::string& path : paths) {
    const SiteHistory::Answer answer = history.File(path);
    dates[path] = answer.kind == SiteHistory::Kind::kCommitted ? answer.time : -1;
  }
  return dates;
}

TEST(HistoryCacheTest, TheNextRunReadsOnlyTheNewCommitsAndARewrittenHistoryWhole) {
  TempDir dir;
  const std::string repo = dir / "repo";
  std::string script = FastImportCommit(1500000000) + FastImportFile("site/a.html", "a") +
                       FastImportFile("site/b.html", "b") + FastImportFile("site/d/c.html", "c");
  script += FastImportCommit(1500003600) + FastImportFile("site/b.html", "b2");
  ASSERT_TRUE(ImportHistory(dir, repo, script));
  const std::string cache = dir / "cache";
  const std::vector<std::string> paths = {"/a.html", "/b.html", "/d/c.html"};
  Workers workers(1);
  const auto read = [&](const std::optional<std::string>& folder) {
    std::string warning;
    std::optional<SiteHistory> history =
        SiteHistory::Read(repo + "/site", workers, 2, &warning, folder);
    EXPECT_TRUE(history) << warning;
    return Dates(*history, paths);
  };
  const auto commit = [&](const std::string& file, long time, const std::string& extra = "") {
    dir.Write("repo/" + file, std::to_string(time));
    return Shell("cd " + Quote(repo) + " && git add -A && GIT_COMMITTER_DATE='" +
                 std::to_string(time) + " +0000' git -c user.name=t -c user.email=t@example.org " +
                 "commit -q " + extra + " -m m")
               .first == 0;
  };
  const std::map<std::string, std::time_t> first = read(cache);
  EXPECT_EQ(first,
            (std::map<std::string, std::time_t>{
                {"/a.html", 1500000000}, {"/b.html", 1500003600}, {"/d/c.html", 1500000000}}));
  EXPECT_EQ(read(cache), first);  // from the cache, nothing new

  // One more commit: read from the cache and that commit alone, as a whole read would.
  ASSERT_TRUE(commit("site/d/c.html", 1500007200));
  EXPECT_EQ(read(cache), read(std::nullopt));
  EXPECT_EQ(read(cache)["/d/c.html"], 1500007200);

  // A file the cache dates, removed by a commit and made again untracked, is the work
  // tree's: its date is its own.
  ASSERT_EQ(Shell("git -C " + Quote(repo) + " rm -q site/b.html").first, 0);
  ASSERT_TRUE(commit("site/d/c.html", 1500009000));
  dir.Write("repo/site/b.html", "untracked");
  EXPECT_EQ(read(cache)["/b.html"], -1);
  EXPECT_EQ(read(cache), read(std::nullopt));
  ASSERT_EQ(Shell("rm " + Quote(repo + "/site/b.html")).first, 0);

  // A history rewritten: the cached commit is no longer HEAD's ancestor.
  ASSERT_TRUE(commit("site/a.html", 1500010800, "--amend"));
  EXPECT_EQ(read(cache), read(std::nullopt));
  EXPECT_EQ(read(cache)["/a.html"], 1500010800);
  // The amended commit holds c.html's change too: not the date the cache had for it.
  EXPECT_EQ(read(cache)["/d/c.html"], 1500010800);

  // A damaged cache is read past, and rewritten.
  char real[PATH_MAX];
  ASSERT_NE(realpath((repo + "/site").c_str(), real), nullptr);
  const std::string file = HistoryCacheFile(cache, real);
  dir.Write("garbage", "crear-sitemap git dates 1\nsite 3:abc\ncommit zz\nsum 0\n");
  ASSERT_EQ(rename((dir / "garbage").c_str(), file.c_str()), 0);
  EXPECT_EQ(read(cache), read(std::nullopt));
  EXPECT_TRUE(ReadHistoryCache(file, real));
}

}  // namespace
}  // namespace crear

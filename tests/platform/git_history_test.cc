// Tests of platform/git_history.{h,cc} over temporary repositories made with git.
#include "platform/git_history.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/failure.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

TEST(GitHistoryTest, ReadsTheFirstParentCommitsWithThePathsEachChanged) {
  TempDir dir;
  const std::string repo = dir / "repo";
  const auto commit = [&](int time) {
    return "cd " + Quote(repo) + " && git add -A && GIT_COMMITTER_DATE='" + std::to_string(time) +
           " +0000'" + " git -c user.name=t -c user.email=t@example.org commit -q -m m";
  };
  ASSERT_EQ(Shell("git init -q " + Quote(repo)).first, 0);
  dir.Write("repo/site/a.html", "a");
  dir.Write("repo/site/b.html", "b");
  dir.Write("repo/top.html");
  ASSERT_EQ(Shell(commit(1500000000)).first, 0);
  dir.Write("repo/site/b.html", "b2");
  dir.Write("repo/site/d/c.html", "c");
  ASSERT_EQ(Shell(commit(1600000000)).first, 0);
  dir.Write("repo/site/a.html", "changed, not committed");

  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::string why;
    Workers workers(jobs - 1);
    const std::optional<GitLog> log = ReadGitLog(repo + "/site", workers, jobs, &why);
    ASSERT_TRUE(log) << why;
    EXPECT_EQ(log->prefix, "site/");
    EXPECT_EQ(log->changed_in_work_tree, std::vector<std::string>{"site/a.html"});
    ASSERT_EQ(log->commits.size(), 1u);
    EXPECT_EQ(log->commits[0].time, 1600000000);
    std::vector<std::string> paths = log->commits[0].paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"site/b.html", "site/d/c.html"}));
    EXPECT_EQ(log->oldest.time, 1500000000);
    EXPECT_EQ(log->oldest.paths.size(), 3u);
    EXPECT_FALSE(log->cut_by_shallow);
  }
}

TEST(GitHistoryTest, NoWorkTreeAnUnbornBranchAndADamagedHistoryAreToldApart) {
  TempDir dir;
  std::string why;
  dir.Write("plain/a.html");
  Workers none(0);
  EXPECT_FALSE(ReadGitLog(dir / "plain", none, 1, &why));
  EXPECT_NE(why.find("lies in no git work tree"), std::string::npos) << why;

  ASSERT_EQ(Shell("git init -q " + Quote(dir / "unborn")).first, 0);
  const std::optional<GitLog> unborn = ReadGitLog(dir / "unborn", none, 1, &why);
  ASSERT_TRUE(unborn);
  EXPECT_TRUE(unborn->commits.empty());
  EXPECT_TRUE(unborn->oldest.paths.empty());

  const std::string repo = dir / "repo";
  dir.Write("repo/a.html");
  ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) +
                  " && git add -A && git -c user.name=t -c user.email=t@example.org commit -q -m "
                  "m && echo 0123456789012345678901234567890123456789 > \"$(git rev-parse "
                  "--git-path refs/heads/$(git symbolic-ref --short HEAD))\"")
                .first,
            0);
  EXPECT_THROW(ReadGitLog(repo, none, 1, &why), Failure);
}

}  // namespace
}  // namespace crear

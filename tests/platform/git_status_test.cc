// Tests of platform/git_status.{h,cc} over temporary repositories made with git.
#include "platform/git_status.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/git_history.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// The status of the work tree at `repo`, on `jobs` threads, as the history reader hands it
// on.
WorkTreeStatus StatusOf(const std::string& repo, unsigned jobs, GitReader by) {
  std::string why;
  const std::unique_ptr<GitLogReader> reader = GitLogReader::Open(repo, &why, by);
  EXPECT_TRUE(reader) << why;
  if (!reader) return {};
  Workers workers(jobs - 1);
  GitLog log = reader->Read(workers, jobs);
  return {std::move(log.changed_in_work_tree), std::move(log.filtered)};
}

// Each change made after a commit of a.html ("aaaa"), b.html and c.sh, as git's status
// tells it; a file whose stat cannot tell (the same second as the index, the same size) is
// hashed as git hashes it.
TEST(GitStatusTest, TellsWhatGitsStatusTellsOfTrackedFiles) {
  const struct {
    const char* what;
    const char* change;  // a shell command in the work tree
    std::vector<std::string> changed;
  } cases[] = {
      {"nothing", "true", {}},
      {"touched, the same bytes", "touch -d '2030-01-01' a.html", {}},
      {"new bytes of the same size at the same time, racily clean",
       "t=$(stat -c %y a.html) && printf bbbb > a.html && touch -d \"$t\" a.html",
       {"a.html"}},
      {"a longer file", "printf 'aaaa more' > a.html", {"a.html"}},
      {"its mode", "chmod +x b.html", {"b.html"}},
      {"removed", "rm b.html", {"b.html"}},
      {"a folder in its place", "rm b.html && mkdir b.html", {"b.html"}},
      {"staged, then put back in the work tree",
       "printf x > b.html && git add b.html && printf b > b.html && touch -d '2030-01-01' b.html",
       {"b.html"}},
      {"untracked files are none of its business", "printf x > new.html", {}},
      {"assumed unchanged",
       "printf zzzz > a.html && git update-index --assume-unchanged a.html",
       {}},
      {"line endings git converts, with its own filter",
       "printf '* text=auto\\n' > .gitattributes && git add .gitattributes && "
       "git -c user.name=t -c user.email=t@example.org commit -qm attrs && "
       "touch -d '2030-01-01' a.html b.html",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string repo = dir / "repo";
    ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) +
                    " && printf aaaa > a.html && printf b > b.html && printf s > c.sh && git add "
                    "-A && git -c user.name=t -c user.email=t@example.org commit -qm m && " +
                    c.change)
                  .first,
              0);
    // What is staged is told by git where there is one, else by libgit2: alike.
    for (const GitReader by : {GitReader::kLibgit2, GitReader::kGitWhereInstalled}) {
      for (const unsigned jobs : {1u, 3u}) {
        const WorkTreeStatus status = StatusOf(repo, jobs, by);
        EXPECT_EQ(status.changed, c.changed) << jobs;
        EXPECT_TRUE(status.filtered.empty());
      }
    }
  }
}

// A filter that the repository configures is a program of the repository's: never run. A
// file that only it could compare is taken for changed, and said so.
TEST(GitStatusTest, RunsNoFilterTheRepositoryConfigures) {
  for (const bool included : {false, true}) {
    SCOPED_TRACE(included);
    TempDir dir;
    const std::string repo = dir / "repo";
    const std::string ran = dir / "ran";
    const std::string driver =
        "[filter \"mark\"]\n\tclean = touch " + Quote(ran) + " && cat\n\tsmudge = cat\n";
    dir.Write("driver.config", driver);
    ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) + " && " +
                    (included ? "git config include.path " + Quote(dir / "driver.config")
                              : "cat " + Quote(dir / "driver.config") + " >> .git/config") +
                    " && printf '*.html filter=mark\\n' > .gitattributes && printf a > a.html && "
                    "printf p > plain.txt && git add -A && git -c user.name=t -c "
                    "user.email=t@example.org commit -qm m && rm -f " +
                    Quote(ran) + " && touch -d '2030-01-01' a.html plain.txt")
                  .first,
              0);
    ASSERT_FALSE(std::filesystem::exists(ran));
    const WorkTreeStatus status = StatusOf(repo, 2, GitReader::kGitWhereInstalled);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the clean filter ran";
    EXPECT_EQ(status.changed, std::vector<std::string>{"a.html"});
    EXPECT_EQ(status.filtered, std::vector<std::string>{"a.html"});
    // git itself would have run it.
    Shell("git -C " + Quote(repo) + " status --porcelain");
    EXPECT_TRUE(std::filesystem::exists(ran));
  }
}

}  // namespace
}  // namespace crear

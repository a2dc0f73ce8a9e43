// Tests of platform/git_program.{h,cc}: what git says, and that a git that fails or talks
// nonsense is never taken at its word.
#include "platform/git_program.h"

#include <gtest/gtest.h>

#include "tests/support/git_repo.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// A repository of three commits (the pairs of the last two) and a work tree changed since.
struct SmallRepo {
  TempDir dir;
  std::string repo = dir / "repo";
  std::vector<GitDiffTrees::Pair> pairs;

  SmallRepo() {
    const std::string commit =
        " && git add -A && git -c user.name=t -c user.email=t@example.org commit -q -m m";
    EXPECT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) +
                    " && echo a > a.html && echo b > b.html" + commit +
                    " && chmod +x b.html && mkdir d && echo c > d/c.html && echo a2 > a.html" +
                    commit + " && echo c2 > d/c.html && rm b.html" + commit +
                    " && echo a3 > a.html && echo u > untracked.html")
                  .first,
              0);
    const auto id = [&](const char* revision) {
      std::string hex = Shell("git -C " + Quote(repo) + " rev-parse " + revision).second;
      return hex.substr(0, hex.find('\n'));
    };
    pairs = {{id("HEAD"), id("HEAD~1")}, {id("HEAD~1"), id("HEAD~2")}};
  }
  std::string git_dir() const { return repo + "/.git"; }
};

TEST(GitProgramTest, GitSaysWhatEachCommitChangedAndWhatIsStaged) {
  SmallRepo small;
  Workers workers(1);
  GitDiffTrees diffs(small.git_dir(), small.pairs, workers, 2);
  // Content only: b.html's change of mode and its removal date nothing.
  EXPECT_EQ(diffs.Finish(),
            (std::vector<std::vector<std::string>>{{"d/c.html"}, {"a.html", "d/c.html"}}));
  // Staged: a change of content and a new file; a change of the work tree alone is not.
  ASSERT_EQ(Shell("cd " + Quote(small.repo) +
                  " && echo c3 > d/c.html && echo n > new.html && git add d/c.html new.html")
                .first,
            0);
  GitStagedPaths staged(small.git_dir());
  EXPECT_EQ(staged.Finish(), (std::vector<std::string>{"d/c.html", "new.html"}));
}

TEST(GitProgramTest, AGitThatFailsOrTalksNonsenseIsNotBelieved) {
  SmallRepo small;
  const struct {
    const char* name;
    std::optional<std::string> git;
  } cases[] = {
      {"none on PATH", std::nullopt},
      {"exits with 1", "exit 1"},
      {"killed", "kill -9 $$"},
      {"writes what no git writes", "printf 'nonsense\\0:x\\0'"},
      {"cut short", "\"$REAL_GIT\" \"$@\" | head -c 50"},
      {"names a commit it was not given", "printf '0123456789012345678901234567890123456789\\0'"},
  };
  for (const auto& [name, git] : cases) {
    SCOPED_TRACE(name);
    GitOnPath path(git);
    Workers workers(1);
    GitDiffTrees diffs(small.git_dir(), small.pairs, workers, 2);
    EXPECT_TRUE(diffs.Finish().empty());
    GitStagedPaths staged(small.git_dir());
    EXPECT_FALSE(staged.Finish());
  }
}

}  // namespace
}  // namespace crear

// Tests of platform/git_history.{h,cc} over temporary repositories made with git.
#include "platform/git_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/failure.h"
#include "tests/support/git_repo.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// The log of the work tree that holds `folder`, opened and read at once; none where
// GitLogReader::Open gives none.
std::optional<GitLog> ReadGitLog(const std::string& folder, Workers& workers, unsigned jobs,
                                 std::string* why, std::string_view known = {},
                                 GitReader reader = GitReader::kGitWhereInstalled) {
  // A null reader becomes nullopt, with the reason left in `*why`. Exceptions from either call
  // pass through, which the damaged-history test below relies on.
  const std::unique_ptr<GitLogReader> opened = GitLogReader::Open(folder, why, reader);
  if (!opened) return std::nullopt;
  return opened->Read(workers, jobs, known);
}

TEST(GitHistoryTest, ReadsTheFirstParentCommitsWithThePathsEachChanged) {
  TempDir dir;
  const std::string repo = dir / "repo";
  // Only the committer date is set; the author date stays at the present. The times expected below
  // therefore also prove that the log reads the committer's. The identity is given on the command
  // line because the machine may have none configured.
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
    // The pool gets one less than the job count: 0 for one job, 3 for four.
    Workers workers(jobs - 1);
    const std::optional<GitLog> log = ReadGitLog(repo + "/site", workers, jobs, &why);
    ASSERT_TRUE(log) << why;
    // The prefix ends in a slash and paths count from the top of the repository, not from the
    // folder asked for. The first commit stands apart in `oldest`, so two commits give one element
    // in `commits`. Its 3 paths include top.html, which lies outside site/.
    EXPECT_EQ(log->prefix, "site/");
    EXPECT_EQ(log->changed_in_work_tree, std::vector<std::string>{"site/a.html"});
    ASSERT_EQ(log->commits.size(), 1u);
    EXPECT_EQ(log->commits[0].time, 1600000000);
    // Sorted in a copy, since the order of paths within a commit is not part of what is tested.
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
  // Git looks for a repository in the parent folders too, so this needs a temporary folder that
  // lies in no work tree.
  EXPECT_FALSE(ReadGitLog(dir / "plain", none, 1, &why));
  EXPECT_NE(why.find("lies in no git work tree"), std::string::npos) << why;

  ASSERT_EQ(Shell("git init -q " + Quote(dir / "unborn")).first, 0);
  // A branch without commits is no failure: there is a log, and it is empty.
  const std::optional<GitLog> unborn = ReadGitLog(dir / "unborn", none, 1, &why);
  ASSERT_TRUE(unborn);
  EXPECT_TRUE(unborn->commits.empty());
  EXPECT_TRUE(unborn->oldest.paths.empty());

  const std::string repo = dir / "repo";
  dir.Write("repo/a.html");
  // Overwrites the current branch, whatever its default name, with a well-formed id that names no
  // object. Reading must then throw; an empty log would make the damage look like the unborn
  // branch above.
  ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) +
                  " && git add -A && git -c user.name=t -c user.email=t@example.org commit -q -m "
                  "m && echo 0123456789012345678901234567890123456789 > \"$(git rev-parse "
                  "--git-path refs/heads/$(git symbolic-ref --short HEAD))\"")
                .first,
            0);
  EXPECT_THROW(ReadGitLog(repo, none, 1, &why), Failure);
}

// A log with its paths in one order: which reader gave it must not show.
GitLog Sorted(GitLog log) {
  // The commits themselves are not sorted: their order carries meaning, NewestChanges depends on
  // it, and a difference between readers must show.
  std::sort(log.changed_in_work_tree.begin(), log.changed_in_work_tree.end());
  for (GitLog::Commit& commit : log.commits) std::sort(commit.paths.begin(), commit.paths.end());
  std::sort(log.oldest.paths.begin(), log.oldest.paths.end());
  return log;
}

void ExpectSameLog(const GitLog& a, const GitLog& b) {
  EXPECT_EQ(a.prefix, b.prefix);
  EXPECT_EQ(a.changed_in_work_tree, b.changed_in_work_tree);
  // Fatal, because the loop indexes both vectors by the first one's size. It leaves this helper
  // only, so the calling test goes on.
  ASSERT_EQ(a.commits.size(), b.commits.size());
  for (std::size_t i = 0; i < a.commits.size(); ++i) {
    EXPECT_EQ(a.commits[i].time, b.commits[i].time) << i;
    EXPECT_EQ(a.commits[i].paths, b.commits[i].paths) << i;
  }
  EXPECT_EQ(a.oldest.time, b.oldest.time);
  EXPECT_EQ(a.oldest.paths, b.oldest.paths);
  EXPECT_EQ(a.cut_by_shallow, b.cut_by_shallow);
  EXPECT_EQ(a.head, b.head);
  EXPECT_EQ(a.stopped_at_known, b.stopped_at_known);
}

// When the log says each file last changed: its newest commit that names it.
std::map<std::string, std::time_t> NewestChanges(const GitLog& log) {
  // emplace keeps the entry already there, so the first commit met wins. This needs commits
  // ordered newest first and `oldest` read last: a path in a commit of 1600000000 and again in the
  // oldest of 1500000000 gets 1600000000.
  std::map<std::string, std::time_t> newest;
  for (const GitLog::Commit& commit : log.commits) {
    for (const std::string& path : commit.paths) newest.emplace(path, commit.time);
  }
  for (const std::string& path : log.oldest.paths) newest.emplace(path, log.oldest.time);
  return newest;
}

// A shell function for the histories below: commits everything at the time $1.
constexpr char kCommitAt[] =
    "export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t "
    "GIT_COMMITTER_EMAIL=t@example.org; "
    "c() { git add -A && GIT_AUTHOR_DATE=\"$1 +0000\" GIT_COMMITTER_DATE=\"$1 +0000\" "
    "git commit -q --allow-empty -m \"$1\"; }; ";

// One repository to build and read. With `as_git_log` false the comparison with git log is
// skipped, but the two readers must still agree.
struct History {
  const char* name;
  // Run in the new repository "repo" (its folder's parent holds "src", a repository to
  // clone from where the history needs one).
  const char* script;
  // Whether each committed file's date is the one `git log --first-parent` gives it: all
  // but a change of mode alone, which does not date a file.
  bool as_git_log = true;
};

const History kHistories[] = {
    {"merges along the first parents",
     "echo a > a.html && echo b > b.html && c 1500000000 && git checkout -q -b side && "
     "echo b2 > b.html && mkdir s && echo s > s/new.html && c 1500001000 && git checkout -q - && "
     "echo a2 > a.html && c 1500002000 && GIT_COMMITTER_DATE='1500003000 +0000' git merge -q "
     "--no-ff -m merge side && echo a3 > a.html && c 1500004000"},
    {"files of every kind coming and going",
     "echo x > mode.html && echo f > f && mkdir d && echo y > d/y.html && echo g > gone.html && "
     "c 1500000000 && chmod +x mode.html && rm f && mkdir f && echo in > f/in.html && rm -r d && "
     "echo d > d && ln -s mode.html link.html && rm gone.html && c 1500001000 && "
     "rm link.html && echo now-a-file > link.html && c 1500002000",
     false},
    {"names that need quoting",
     "for n in 'a b.html' ':colon.html' \"$(printf 'new\\nline.html')\" \"$(printf "
     "'tab\\t.html')\" "
     "'\xc3\xa9.html' 'quo\"te.html' 'back\\slash.html' '-dash.html'; do echo 1 > \"./$n\"; done "
     "&& "
     "c 1500000000 && for f in ./*; do echo 2 >> \"$f\"; done && c 1500001000"},
    {"a submodule, which dates nothing",
     "echo a > a.html && c 1500000000 && git update-index --add --cacheinfo "
     "160000,$(git rev-parse HEAD),sub && GIT_COMMITTER_DATE='1500001000 +0000' git commit -q -m "
     "s && echo a2 > a.html && git update-index --add a.html --cacheinfo "
     "160000,0123456789012345678901234567890123456789,sub && "
     "GIT_COMMITTER_DATE='1500002000 +0000' git commit -q -m s"},
    {"a work tree changed, staged, untracked and ignored",
     "echo '*.log' > .gitignore && echo a > a.html && echo b > b.html && echo c > c.html && "
     "c 1500000000 && echo a2 > a.html && echo b2 > b.html && git add b.html && rm c.html && "
     "mkdir -p u/v && echo w > u/v/w.html && echo x > x.log"},
    {"a long history, in many runs",
     "awk 'BEGIN { for (i = 1; i <= 700; i++) { printf \"commit refs/heads/main\\ncommitter t "
     "<t@example.org> %d +0000\\ndata 1\\nc\\n\", 1500000000 + i; printf \"M 100644 inline "
     "d%d/p%d.html\\ndata %d\\n%d\\n\", i % 5, i % 37, length(i \"\"), i } }' | "
     "git fast-import --quiet && git checkout -q -f main"},
    {"a shallow clone",
     "cd .. && rm -rf repo && git init -q src && (cd src && for i in 1 2 3 4 5; do "
     "echo $i > p$((i % 3)).html; c $((1500000000 + i)); done) && git clone -q --depth 2 "
     "file://$PWD/src repo"},
    // Replacements are not read: libgit2 cannot read them, and a date must not depend on
    // which reader gave it.
    {"a commit replaced",
     "echo a > a.html && c 1500000000 && echo a2 > a.html && c 1500001000 && echo b > b.html && "
     "c 1500002000 && git replace HEAD~1 HEAD~2"},
};

TEST(GitHistoryTest, TheGitProgramAndLibgit2ReadEveryHistoryAlike) {
  for (const History& history : kHistories) {
    SCOPED_TRACE(history.name);
    TempDir dir;
    const std::string repo = dir / "repo";
    ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) + " && " + kCommitAt +
                    history.script)
                  .first,
              0);
    // What git log says of every file HEAD holds, submodules aside, the objects as they are.
    std::map<std::string, std::time_t> git_log;
    if (history.as_git_log) {
      std::istringstream files(Shell("git -C " + Quote(repo) + " ls-tree -r -z HEAD").second);
      for (std::string entry; std::getline(files, entry, '\0');) {
        if (entry.find(" commit ") != std::string::npos) continue;
        const std::string path = entry.substr(entry.find('\t') + 1);
        const std::string time =
            Shell("GIT_LITERAL_PATHSPECS=1 git --no-replace-objects -C " + Quote(repo) +
                  " log -1 --first-parent --format=%ct -- " + Quote(path))
                .second;
        git_log[path] = std::stol(time);
      }
      ASSERT_FALSE(git_log.empty());
    }
    // What git's status says of the tracked files, which ours must say too.
    std::vector<std::string> git_status;
    {
      std::istringstream lines(
          Shell("git --no-optional-locks -C " + Quote(repo) +
                " status --porcelain -z --untracked-files=no --ignore-submodules=all --no-renames")
              .second);
      for (std::string line; std::getline(lines, line, '\0');) git_status.push_back(line.substr(3));
      std::sort(git_status.begin(), git_status.end());
    }
    for (const unsigned jobs : {1u, 4u}) {
      SCOPED_TRACE(jobs);
      Workers workers(jobs - 1);
      std::string why;
      const std::optional<GitLog> by_libgit2 =
          ReadGitLog(repo, workers, jobs, &why, {}, GitReader::kLibgit2);
      ASSERT_TRUE(by_libgit2) << why;
      std::optional<GitLog> by_git;
      {
        GitOnPath logged("echo \"$@\" >> \"$LOG\"; exec \"$REAL_GIT\" \"$@\"");
        by_git = ReadGitLog(repo, workers, jobs, &why);
        // git's own status runs what the repository configures: never asked.
        EXPECT_EQ(logged.log().find(" status "), std::string::npos);
        EXPECT_EQ(logged.log().find(" diff-tree ") != std::string::npos,
                  !by_libgit2->commits.empty());
      }
      ASSERT_TRUE(by_git) << why;
      ExpectSameLog(Sorted(*by_git), Sorted(*by_libgit2));
      EXPECT_EQ(Sorted(*by_git).changed_in_work_tree, git_status);
      {
        // Where git fails, libgit2 answers.
        GitOnPath failing("exit 1");
        const std::optional<GitLog> by_either = ReadGitLog(repo, workers, jobs, &why);
        ASSERT_TRUE(by_either) << why;
        ExpectSameLog(Sorted(*by_either), Sorted(*by_libgit2));
      }
      const std::map<std::string, std::time_t> newest = NewestChanges(*by_git);
      for (const auto& [path, time] : git_log) {
        ASSERT_TRUE(newest.contains(path)) << path;
        EXPECT_EQ(newest.at(path), time) << path;
      }
    }
  }
}

}  // namespace
}  // namespace crear

// What the history reader (platform/git_history.cc) asks of the git program where PATH has
// one: what each commit changed (`git diff-tree --stdin` on runs of consecutive commits,
// several of it side by side). git reads trees out of its packs some times faster than
// libgit2, and its processes share no lock. Where git cannot answer, the reader asks
// libgit2. Nothing else is asked of git: its status runs the filters a repository
// configures.
//
// git is given the repository by its path and nothing of our environment that could point
// it elsewhere; it reads the repository's configuration as any git command run there does,
// less the file-system monitor, a program that configuration could name (a raw diff of
// trees runs no filter, no textconv and no external diff). A git that says nothing for
// kGitSilenceLimit is taken for hung: it is killed, and libgit2 answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace crear {

class ChildProcess;

// How long a git process may say nothing before it is taken for hung. A run of commits
// that git works out takes well under a second on any history we measured.
inline constexpr std::chrono::milliseconds kGitSilenceLimit = std::chrono::seconds(60);

class GitDiffTrees final {
 public:
  // A commit and its first parent, in hex.
  struct Pair {
    std::string commit;
    std::string parent;
  };

  // Starts working out `pairs` in the repository at `git_dir` (its .git folder) on up to
  // `jobs` git processes, each read by a thread borrowed from `workers`; the calling thread
  // is free until Finish. `pairs` must outlive the object.
  GitDiffTrees(const std::string& git_dir, const std::vector<Pair>& pairs, Workers& workers,
               unsigned jobs);
  // Stops the threads still running after their current run, and waits for them (as when
  // the caller's own work failed meanwhile).
  ~GitDiffTrees() { failed_ = true; }
  GitDiffTrees(const GitDiffTrees&) = delete;
  GitDiffTrees& operator=(const GitDiffTrees&) = delete;

  // Takes part in what is left, then waits for the rest. The paths, from the repository's
  // top, of the files each pair's commit added or changed (its content, its mode or its
  // kind), in git's order; none (an empty vector) where git could not tell: no git on PATH,
  // a git that failed (a damaged or unreadable object, a repository it refuses), or output
  // not understood.
  std::vector<std::vector<std::string>> Finish();

 private:
  // Works out runs of pairs until none is left or one failed.
  void Work();
  // One run, [first, end), by one git process; false where it did not answer as it should.
  bool DiffRun(std::size_t first, std::size_t end);

  const std::vector<Pair>& pairs_;
  std::vector<std::string> argv_;
  std::vector<std::string> environment_;
  std::size_t run_;  // pairs a git process is given at a time
  std::vector<std::vector<std::string>> changed_;
  std::atomic<std::size_t> next_ = 0;
  std::atomic<bool> failed_ = false;
  ThreadGroup helpers_;  // last: its threads end before what they use goes
};

// What the index holds otherwise than HEAD's tree (`git diff-index --cached`), begun at once
// and read at Finish. It compares objects alone, never a file of the work tree, so it runs
// no filter; git skips the folders whose tree its index records as unchanged, which
// libgit2 cannot.
class GitStagedPaths final {
 public:
  explicit GitStagedPaths(const std::string& git_dir);
  ~GitStagedPaths();
  GitStagedPaths(const GitStagedPaths&) = delete;
  GitStagedPaths& operator=(const GitStagedPaths&) = delete;

  // The paths, from the repository's top, that differ (submodules aside); none where git
  // could not tell (none on PATH, a failure, output not understood, silent too long).
  std::optional<std::vector<std::string>> Finish();

 private:
  std::unique_ptr<ChildProcess> git_;
};

}  // namespace crear

// A git work tree's history as libgit2 reads it: the commits along the first parents from
// HEAD, each with the paths it changed, read in one pass over the commits (never one
// history walk per file), on several threads. What the dates of a site's files are is the
// engine's business (engine/history/site_history.h).
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/threads.h"

struct git_repository;

namespace crear {

struct GitLog {
  // The folder's place in the repository: "" at its top, else "site/"; every path below
  // is the repository's, from its top.
  std::string prefix;
  // Tracked files that differ from their last commit, in the index or the work tree.
  std::vector<std::string> changed_in_work_tree;
  // Those of them taken for changed only because a filter program (never run) would be
  // needed to compare them with the index (WorkTreeStatus::filtered).
  std::vector<std::string> filtered;
  // Every file the index holds, sorted: one that the history names and the index does not
  // is tracked no more (removed, or untracked since), and what stands at its path is the
  // work tree's own. (Looking for untracked files instead would read every folder again.)
  std::vector<std::string> tracked;
  // A commit and the paths of the files it changed against its first parent.
  struct Commit {
    std::time_t time = 0;  // committer time
    std::vector<std::string> paths;
  };
  // Every commit with a parent, newest first.
  std::vector<Commit> commits;
  // The first commit (or the oldest a shallow clone holds), with every file of its tree.
  Commit oldest;
  // Whether the history stops at a shallow clone's boundary rather than at its first
  // commit: then `oldest` says nothing of when its files last changed.
  bool cut_by_shallow = false;
  // HEAD's commit, in hex; empty on a branch with no commit yet.
  std::string head;
  // Whether the log stops at the commit it was asked to stop at: then `commits` are those
  // after it, and `oldest` is empty.
  bool stopped_at_known = false;
};

// Who reads what each commit changed: the git program where PATH has one (libgit2 wherever
// it fails), or libgit2 alone. Both give what `git log --first-parent --raw` does; git is
// some times faster. The work tree's status is always our own (platform/git_status.h),
// which runs no program the repository configures.
enum class GitReader { kGitWhereInstalled, kLibgit2 };

// The history of a work tree, opened then read. Not thread-safe: one thread opens and reads
// it.
class GitLogReader final {
 public:
  // Opens the work tree that holds `folder`. None, with `why` saying so, where `folder`
  // lies in no work tree (or a bare repository), in one that another user owns, or in one
  // that cannot be read.
  static std::unique_ptr<GitLogReader> Open(const std::string& folder, std::string* why,
                                            GitReader reader = GitReader::kGitWhereInstalled);
  ~GitLogReader();
  GitLogReader(const GitLogReader&) = delete;
  GitLogReader& operator=(const GitLogReader&) = delete;

  // The log, read on up to `jobs` threads (the calling one included; the others borrowed
  // from `workers`); once. A branch with no commit yet gives an empty log. Throws Failure
  // when the history cannot be read (a missing or damaged object, an unreadable HEAD): a
  // history cut short would give files wrong dates. With `known` (a commit's hex id), the
  // log stops at that commit when it lies on the first parents from HEAD, for a caller that
  // knows the history up to it; else it is read whole.
  GitLog Read(Workers& workers, unsigned jobs, std::string_view known = {});

 private:
  GitLogReader(git_repository* repo, std::string prefix, GitReader reader);

  git_repository* repo_;
  std::string prefix_;
  GitReader reader_;
};

}  // namespace crear

// A work tree's status as `git status` tells it for tracked files, judged without running
// any program that the repository's configuration or attributes could name (a clean or
// process filter, a file-system monitor): a site's repository is not ours to run.
#pragma once

#include <string>
#include <vector>

#include "platform/threads.h"

struct git_repository;

namespace crear {

struct WorkTreeStatus {
  // Tracked files that differ from HEAD's commit, in the index or the work tree
  // (submodules aside), from the repository's top, sorted.
  std::vector<std::string> changed;
  // Those of them that only a filter program could compare with the index (their
  // attributes name a filter driver that the configuration defines): taken for changed.
  std::vector<std::string> filtered;
};

// The status of `repo`'s work tree, by git's rules: the index against HEAD's tree, object
// by object (by `git diff-index --cached` where `ask_git` and git answers, which compares
// objects alone and runs no filter; else by libgit2); each index entry against its file's lstat,
// where a size, mode or type that differs is a change, and a file whose times or inode differ, or
// that is no older than the index itself (racily clean), is hashed to tell, with libgit2's built-in
// filters (line endings, ident), which run no program. The files are looked at on up to `jobs`
// threads (the calling one included; the others borrowed from `workers`), each hashing
// with a repository of its own. Throws Failure where the index or HEAD's tree cannot be
// read.
WorkTreeStatus ReadWorkTreeStatus(git_repository* repo, Workers& workers, unsigned jobs,
                                  bool ask_git);

}  // namespace crear

#include "platform/git_history.h"

#include <git2.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/git_program.h"
#include "platform/git_status.h"
#include "platform/libgit2_shared.h"
#include "platform/threads.h"

namespace crear {
namespace {

// libgit2 is set up once per process and stays so. Trees are cached whatever their size:
// by default only those under 4 KiB are, and a folder of a thousand files is read again
// for every commit.
void InitLibgit2() {
  static const int initialised = [] {
    const int count = git_libgit2_init();
    git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, GIT_OBJECT_TREE, std::size_t{1} << 24);
    return count;
  }();
  (void)initialised;
}

// The commits a shallow clone holds without their parents (its "shallow" file): the only
// commits whose missing parent is no damage.
std::unordered_set<std::string> ShallowBoundary(git_repository* repo) {
  std::unordered_set<std::string> ids;
  std::ifstream in(std::string(git_repository_path(repo)) + "shallow");
  std::string line;
  // A hex id a line; a file that long would be no shallow file of git's making.
  for (int lines = 0; lines < 1'000'000 && std::getline(in, line); ++lines) {
    if (line.size() >= GIT_OID_HEXSZ) ids.insert(line.substr(0, GIT_OID_HEXSZ));
  }
  return ids;
}

// Every file of `tree` below `prefix`, by web path, for the commit that added them.
int CollectTree(const char* root, const git_tree_entry* entry, void* payload) {
  auto* paths = static_cast<std::vector<std::string>*>(payload);
  if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB) {
    paths->push_back(std::string(root) + git_tree_entry_name(entry));
  }
  return 0;
}

// Appends to `changed` the files that `tree` holds with other content than `old` (which may
// be null: then every file), by repository path below `root`. Subtrees whose ids are equal
// are skipped whole, which libgit2's general tree diff does not do as cheaply: on a history
// of 5,000 commits over 100,000 files this is seven times faster.
bool ChangedFiles(git_repository* repo, const git_tree* old, const git_tree* tree,
                  const std::string& root, std::vector<std::string>& changed) {
  for (std::size_t i = 0; i < git_tree_entrycount(tree); ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
    const char* name = git_tree_entry_name(entry);
    const git_tree_entry* before = old != nullptr ? git_tree_entry_byname(old, name) : nullptr;
    // Content dates a file: a change of its mode alone does not.
    if (before != nullptr && git_oid_equal(git_tree_entry_id(before), git_tree_entry_id(entry))) {
      continue;
    }
    const std::string path = root + name;
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB) {
      changed.push_back(path);
    } else if (git_tree_entry_type(entry) == GIT_OBJECT_TREE) {
      Owned<git_tree, git_tree_free> subtree, old_subtree;
      if (git_tree_lookup(&subtree.p, repo, git_tree_entry_id(entry)) != 0) return false;
      if (before != nullptr && git_tree_entry_type(before) == GIT_OBJECT_TREE &&
          git_tree_lookup(&old_subtree.p, repo, git_tree_entry_id(before)) != 0) {
        return false;
      }
      if (!ChangedFiles(repo, old_subtree.p, subtree.p, path + "/", changed)) return false;
    }
  }
  return true;
}

// Every file the index holds, sorted, each once (a conflict holds a path in several stages).
std::vector<std::string> IndexPaths(git_repository* repo) {
  Owned<git_index, git_index_free> index;
  if (git_repository_index(&index.p, repo) != 0) Unreadable(LastError("cannot read the index"));
  std::vector<std::string> paths;
  paths.reserve(git_index_entrycount(index.p));
  for (std::size_t i = 0; i < git_index_entrycount(index.p); ++i) {
    const git_index_entry* entry = git_index_get_byindex(index.p, i);
    if (paths.empty() || paths.back() != entry->path) paths.emplace_back(entry->path);
  }
  // The index sorts by bytes, as std::string does; a sort costs nothing on sorted paths.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A commit with a parent, in the chain along the first parents.
struct Link {
  git_oid commit;
  git_oid parent;
  std::time_t time;
};

std::string Hex(const git_oid& id) {
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &id);
  return hex;
}

// What each commit of `chain` changed, worked out by libgit2 on several threads, each with
// a repository of its own (libgit2's objects are not shared across threads). The commits
// are taken in runs of consecutive ones, so that a commit's parent tree is the next one's
// tree, cached; this thread takes runs too, so the work is done however many threads start.
std::vector<std::vector<std::string>> ChangesByLibgit2(git_repository* repo,
                                                       const std::vector<Link>& chain,
                                                       Workers& workers, unsigned jobs) {
  std::vector<std::vector<std::string>> changed(chain.size());
  constexpr std::size_t kRun = 64;
  std::atomic<std::size_t> next_run = 0;
  std::atomic<bool> failed = false;
  std::string failure;
  std::mutex failure_mutex;
  // libgit2 keeps its last error per thread, so the thread that failed reads it.
  const auto fail = [&] {
    std::lock_guard lock(failure_mutex);
    if (!failed) failure = LastError("cannot read the history");
    failed = true;
  };
  const auto work_out = [&](std::size_t) {
    Owned<git_repository, git_repository_free> own;
    if (git_repository_open(&own.p, git_repository_path(repo)) != 0) return fail();
    for (std::size_t first; !failed && (first = next_run.fetch_add(kRun)) < chain.size();) {
      for (std::size_t i = first; i < std::min(chain.size(), first + kRun) && !failed; ++i) {
        Owned<git_commit, git_commit_free> child, parent;
        Owned<git_tree, git_tree_free> tree, parent_tree;
        if (git_commit_lookup(&child.p, own.p, &chain[i].commit) != 0 ||
            git_commit_lookup(&parent.p, own.p, &chain[i].parent) != 0 ||
            git_commit_tree(&tree.p, child.p) != 0 ||
            git_commit_tree(&parent_tree.p, parent.p) != 0 ||
            !ChangedFiles(own.p, parent_tree.p, tree.p, "", changed[i])) {
          return fail();
        }
      }
    }
  };
  // libgit2 1.5 reads packs under locks of its own: past four threads they cost more
  // than the threads bring.
  constexpr std::size_t kMostThreads = 4;
  const std::size_t threads =
      std::min<std::size_t>({std::max(jobs, 1u), kMostThreads, (chain.size() + kRun - 1) / kRun});
  {
    ThreadGroup helpers(workers);
    if (threads > 1) helpers.Start(threads - 1, work_out);
    work_out(0);
  }
  if (failed) Unreadable(failure);
  return changed;
}

// Whether the nearest folder above `folder` (itself included) that holds a ".git" is
// another user's: libgit2 1.5 refuses such a repository as if there were none.
bool OwnedByAnotherUser(const std::string& folder) {
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) == nullptr) return false;
  for (std::string at = real;; at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1))) {
    struct stat st {};
    if (lstat((at == "/" ? std::string("/.git") : at + "/.git").c_str(), &st) == 0) {
      struct stat top {};
      return stat(at.c_str(), &top) == 0 && (top.st_uid != geteuid() || st.st_uid != geteuid());
    }
    if (at == "/") return false;
  }
}

}  // namespace

std::unique_ptr<GitLogReader> GitLogReader::Open(const std::string& folder, std::string* why,
                                                 GitReader reader) {
  InitLibgit2();
  Owned<git_repository, git_repository_free> repo;
  if (const int code = git_repository_open_ext(&repo.p, folder.c_str(), 0, nullptr); code != 0) {
    if (code == GIT_EOWNER || (code == GIT_ENOTFOUND && OwnedByAnotherUser(folder))) {
      // As git: another user's repository is read only where safe.directory names it.
      *why = folder +
             " lies in a git repository that another user owns, which git reads only where "
             "its safe.directory setting names it";
    } else if (code == GIT_ENOTFOUND) {
      *why = folder + " lies in no git work tree";
    } else {
      *why = LastError((folder + ": its git repository cannot be read").c_str());
    }
    return nullptr;
  }
  const char* workdir = git_repository_workdir(repo.p);
  char real[PATH_MAX];
  if (workdir == nullptr || realpath(folder.c_str(), real) == nullptr) {
    *why = folder + ": a bare repository has no files";
    return nullptr;
  }
  // The folder's place in the repository: "" at its top, else "site/".
  const std::string path = std::string(real) + "/";
  const std::string top = workdir;
  std::string prefix = path.size() >= top.size() ? path.substr(top.size()) : std::string();
  return std::unique_ptr<GitLogReader>(
      new GitLogReader(std::exchange(repo.p, nullptr), std::move(prefix), reader));
}

GitLogReader::GitLogReader(git_repository* repo, std::string prefix, GitReader reader)
    : repo_(repo), prefix_(std::move(prefix)), reader_(reader) {}

GitLogReader::~GitLogReader() { git_repository_free(repo_); }

GitLog GitLogReader::Read(Workers& workers, unsigned jobs, std::string_view known) {
  git_repository* const repo = repo_;
  GitLog log;
  log.prefix = prefix_;
  const bool by_git = reader_ == GitReader::kGitWhereInstalled;
  // Never by git's own status, which runs the filters the repository configures.
  const auto work_tree_changes = [&] {
    WorkTreeStatus status = ReadWorkTreeStatus(repo, workers, jobs, by_git);
    log.filtered = std::move(status.filtered);
    return std::move(status.changed);
  };
  if (git_repository_head_unborn(repo) == 1) {  // no commit yet
    log.changed_in_work_tree = work_tree_changes();
    log.tracked = IndexPaths(repo);
    return log;
  }

  // The commits along the first parents, newest first: the first that changes a file is
  // its newest change (a merge counts for what it brings in). A shallow clone's oldest
  // commit names a parent it does not hold; any other parent that cannot be read is damage.
  const bool shallow = git_repository_is_shallow(repo) == 1;
  std::vector<Link> chain;  // every commit with a parent, newest first
  Owned<git_commit, git_commit_free> commit;
  {
    git_oid head;
    if (git_reference_name_to_id(&head, repo, "HEAD") != 0 ||
        git_commit_lookup(&commit.p, repo, &head) != 0) {
      Unreadable(LastError("cannot read the history's newest commit"));
    }
    log.head = Hex(head);
  }
  bool cut_by_shallow = false;
  const std::unordered_set<std::string> boundary =
      shallow ? ShallowBoundary(repo) : std::unordered_set<std::string>();
  // It stops at `known`; where that is not met, the history was rewritten since, and is
  // read whole in this same pass.
  bool stopped_at_known = false;
  for (;;) {
    const std::string id = Hex(*git_commit_id(commit.p));
    if (!known.empty() && known == id) {
      stopped_at_known = true;
      break;
    }
    if (git_commit_parentcount(commit.p) == 0) {
      // A libgit2 that reads the shallow file shows the boundary as a root commit.
      cut_by_shallow = boundary.contains(id);
      break;
    }
    Owned<git_commit, git_commit_free> parent;
    if (git_commit_parent(&parent.p, commit.p, 0) != 0) {
      if (!boundary.contains(id)) {
        Unreadable(LastError(("cannot read the parent of commit " + id).c_str()));
      }
      cut_by_shallow = true;
      break;
    }
    chain.push_back({*git_commit_id(commit.p), *git_commit_id(parent.p),
                     static_cast<std::time_t>(git_commit_time(commit.p))});
    std::swap(commit.p, parent.p);
  }

  // The trees of a long history are most of the time a run with git dates takes: git
  // works them out where it can while this thread takes the work tree's status and reads
  // the oldest commit's files.
  std::vector<std::vector<std::string>> changed;
  {
    std::vector<GitDiffTrees::Pair> pairs;
    std::optional<GitDiffTrees> diff_trees;
    if (by_git && !chain.empty()) {
      pairs.reserve(chain.size());
      for (const Link& link : chain) pairs.push_back({Hex(link.commit), Hex(link.parent)});
      diff_trees.emplace(git_repository_path(repo), pairs, workers, jobs);
    }
    log.tracked = IndexPaths(repo);
    log.changed_in_work_tree = work_tree_changes();
    if (!stopped_at_known) {
      // The first commit, or the oldest one a shallow clone holds: it brings every file it
      // has that no later commit changed.
      Owned<git_tree, git_tree_free> tree;
      if (git_commit_tree(&tree.p, commit.p) != 0) {
        Unreadable(LastError("cannot read the history"));
      }
      log.oldest.time = static_cast<std::time_t>(git_commit_time(commit.p));
      if (git_tree_walk(tree.p, GIT_TREEWALK_PRE, CollectTree, &log.oldest.paths) != 0) {
        Unreadable(LastError("cannot read the history"));
      }
      log.cut_by_shallow = cut_by_shallow;
    }
    if (diff_trees) changed = diff_trees->Finish();
  }
  // Where git could not tell, libgit2 does: a damaged object is then told as libgit2 says.
  if (changed.size() != chain.size()) changed = ChangesByLibgit2(repo, chain, workers, jobs);
  log.commits.reserve(chain.size());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    log.commits.push_back({chain[i].time, std::move(changed[i])});
  }
  log.stopped_at_known = stopped_at_known;
  return log;
}

}  // namespace crear

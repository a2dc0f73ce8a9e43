#include "platform/git_status.h"

#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/failure.h"

namespace crear {
namespace {

template <typename T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (p != nullptr) Free(p);
  }
};

[[noreturn]] void Unreadable(const char* what) {
  const git_error* error = git_error_last();
  throw Failure(EIO, "GitHistory",
                std::string(what) + ": " + (error != nullptr ? error->message : "unknown error"));
}

// What an index entry's stat says of its file.
enum class Verdict : std::uint8_t { kClean, kChanged, kHash };

// One entry as the index holds it, copied out so that threads read it without libgit2.
struct Entry {
  std::string path;
  git_oid id;
  std::uint32_t mode;
  std::uint32_t size;
  git_index_time mtime;
  git_index_time ctime;
  std::uint32_t ino;
  Verdict verdict = Verdict::kClean;
  bool filtered = false;
};

bool IsSymlinkMode(std::uint32_t mode) { return (mode & 0170000) == 0120000; }

// git's ce_match_stat: what the file's lstat says against the entry's record. A racily
// clean entry (its file changed in the second the index was written) cannot be told by
// its stat: it is hashed, as git hashes it.
Verdict Judge(const Entry& entry, const std::string& file, const struct stat& index_stat,
              bool file_mode) {
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return Verdict::kChanged;  // gone, or unreachable
  const bool link = IsSymlinkMode(entry.mode);
  if (link ? !S_ISLNK(st.st_mode) : !S_ISREG(st.st_mode)) return Verdict::kChanged;
  if (!link && file_mode && ((entry.mode & 0100) != 0) != ((st.st_mode & S_IXUSR) != 0)) {
    return Verdict::kChanged;
  }
  // A size of 0 is git's mark of an entry it could not trust (racy-git's smudge).
  if (entry.size != static_cast<std::uint32_t>(st.st_size) && entry.size != 0) {
    return Verdict::kChanged;
  }
  if (entry.size == 0 && st.st_size != 0) return Verdict::kHash;
  if (static_cast<std::uint32_t>(st.st_mtim.tv_sec) !=
          static_cast<std::uint32_t>(entry.mtime.seconds) ||
      static_cast<std::uint32_t>(st.st_mtim.tv_nsec) != entry.mtime.nanoseconds ||
      static_cast<std::uint32_t>(st.st_ctim.tv_sec) !=
          static_cast<std::uint32_t>(entry.ctime.seconds) ||
      static_cast<std::uint32_t>(st.st_ino) != entry.ino) {
    return Verdict::kHash;
  }
  // Racily clean: the file may have changed after git recorded it, within the same tick.
  if (index_stat.st_mtim.tv_sec <= static_cast<time_t>(entry.mtime.seconds)) return Verdict::kHash;
  return Verdict::kClean;
}

// Whether the attributes of `path` name a filter driver that the configuration defines: a
// program git would run to compare the file, which we never run.
bool NeedsFilterProgram(git_repository* repo, git_config* config, const std::string& path) {
  const char* value = nullptr;
  if (git_attr_get(&value, repo, 0, path.c_str(), "filter") != 0 || !GIT_ATTR_HAS_VALUE(value)) {
    return false;
  }
  const std::string driver = std::string("filter.") + value;
  for (const char* key : {".clean", ".process"}) {
    Owned<git_config_entry, git_config_entry_free> entry;
    if (git_config_get_entry(&entry.p, config, (driver + key).c_str()) == 0) return true;
  }
  return false;
}

// Whether the file's content, hashed as git would store it, differs from the entry's.
bool ContentDiffers(git_repository* repo, const Entry& entry, const std::string& file) {
  git_oid id;
  if (IsSymlinkMode(entry.mode)) {
    std::string target(4096, '\0');
    const ssize_t n = readlink(file.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) == target.size()) return true;
    if (git_odb_hash(&id, target.data(), static_cast<std::size_t>(n), GIT_OBJECT_BLOB) != 0) {
      return true;
    }
  } else if (git_repository_hashfile(&id, repo, file.c_str(), GIT_OBJECT_BLOB,
                                     entry.path.c_str()) != 0) {
    return true;
  }
  return !git_oid_equal(&id, &entry.id);
}

// Runs `work` on up to `jobs` threads, this one among them.
template <typename Work>
void OnThreads(Workers& workers, unsigned jobs, std::size_t items, const Work& work) {
  constexpr std::size_t kPerThread = 512;
  const std::size_t threads =
      std::min<std::size_t>(std::max(jobs, 1u), (items + kPerThread - 1) / kPerThread);
  ThreadGroup helpers(workers);
  if (threads > 1) helpers.Start(threads - 1, work);
  work(0);
}

}  // namespace

WorkTreeStatus ReadWorkTreeStatus(git_repository* repo, Workers& workers, unsigned jobs) {
  Owned<git_index, git_index_free> index;
  if (git_repository_index(&index.p, repo) != 0) Unreadable("cannot read the index");
  Owned<git_config, git_config_free> config;
  if (git_repository_config_snapshot(&config.p, repo) != 0) Unreadable("cannot read the config");
  int file_mode = 1;
  if (git_config_get_bool(&file_mode, config.p, "core.filemode") != 0) file_mode = 1;
  struct stat index_stat {};
  const char* index_path = git_index_path(index.p);
  if (index_path == nullptr || stat(index_path, &index_stat) != 0) index_stat = {};

  WorkTreeStatus status;
  std::vector<Entry> entries;
  entries.reserve(git_index_entrycount(index.p));
  for (std::size_t i = 0; i < git_index_entrycount(index.p); ++i) {
    const git_index_entry* e = git_index_get_byindex(index.p, i);
    if ((e->mode & 0170000) == 0160000) continue;  // a submodule: another repository
    // A conflict or a file only meant to be added is a change; one git is told to take as
    // unchanged (assume-unchanged, skip-worktree) is none.
    if (git_index_entry_is_conflict(e) ||
        (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) != 0) {
      status.changed.emplace_back(e->path);
      continue;
    }
    if ((e->flags & GIT_INDEX_ENTRY_VALID) != 0 ||
        (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0) {
      continue;
    }
    entries.push_back({e->path, e->id, e->mode, e->file_size, e->mtime, e->ctime, e->ino});
  }

  // The files against their records, then those their records cannot tell, hashed.
  const std::string top = git_repository_workdir(repo);
  std::atomic<std::size_t> next = 0;
  OnThreads(workers, jobs, entries.size(), [&](std::size_t) {
    for (std::size_t i; (i = next.fetch_add(1)) < entries.size();) {
      entries[i].verdict = Judge(entries[i], top + entries[i].path, index_stat, file_mode != 0);
    }
  });
  std::vector<Entry*> to_hash;
  for (Entry& entry : entries) {
    if (entry.verdict == Verdict::kHash) to_hash.push_back(&entry);
  }
  std::atomic<std::size_t> next_hash = 0;
  std::atomic<bool> failed = false;
  OnThreads(workers, jobs, to_hash.size() * 64, [&](std::size_t) {
    // libgit2's objects are not shared across threads: a repository each.
    Owned<git_repository, git_repository_free> own;
    Owned<git_config, git_config_free> own_config;
    if (git_repository_open(&own.p, git_repository_path(repo)) != 0 ||
        git_repository_config_snapshot(&own_config.p, own.p) != 0) {
      failed = true;
      return;
    }
    for (std::size_t i; (i = next_hash.fetch_add(1)) < to_hash.size();) {
      Entry& entry = *to_hash[i];
      const std::string file = top + entry.path;
      entry.filtered = NeedsFilterProgram(own.p, own_config.p, entry.path);
      entry.verdict = entry.filtered || ContentDiffers(own.p, entry, file) ? Verdict::kChanged
                                                                           : Verdict::kClean;
    }
  });
  if (failed) Unreadable("cannot read the repository");
  for (const Entry& entry : entries) {
    if (entry.verdict == Verdict::kChanged) status.changed.push_back(entry.path);
    if (entry.filtered) status.filtered.push_back(entry.path);
  }

  // The index against HEAD's tree: what is staged.
  Owned<git_tree, git_tree_free> head_tree;
  if (git_repository_head_unborn(repo) != 1) {
    Owned<git_object, git_object_free> tree;
    if (git_revparse_single(&tree.p, repo, "HEAD^{tree}") != 0) {
      Unreadable("cannot read the history's newest commit");
    }
    head_tree.p = reinterpret_cast<git_tree*>(std::exchange(tree.p, nullptr));
  }
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags = GIT_DIFF_IGNORE_SUBMODULES;
  Owned<git_diff, git_diff_free> staged;
  if (git_diff_tree_to_index(&staged.p, repo, head_tree.p, index.p, &options) != 0) {
    Unreadable("cannot read the index");
  }
  for (std::size_t i = 0; i < git_diff_num_deltas(staged.p); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(staged.p, i);
    status.changed.emplace_back(delta->new_file.path);
  }
  std::sort(status.changed.begin(), status.changed.end());
  status.changed.erase(std::unique(status.changed.begin(), status.changed.end()),
                       status.changed.end());
  return status;
}

}  // namespace crear

#include "platform/git_status.h"

#include <fcntl.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/failure.h"
#include "platform/git_program.h"
#include "platform/libgit2_shared.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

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
  bool judged = true;  // against its file; not where git is told to take it as unchanged
};

bool IsSymlinkMode(std::uint32_t mode) { return (mode & 0170000) == 0120000; }

// A file of HEAD's tree.
struct TreeFile {
  std::string path;
  git_oid id;
  std::uint32_t mode;
};

// Collects each file (and link) of a tree, submodules aside, by its path from the top.
int CollectFile(const char* root, const git_tree_entry* entry, void* payload) {
  if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
  static_cast<std::vector<TreeFile>*>(payload)->push_back(
      {std::string(root) + git_tree_entry_name(entry), *git_tree_entry_id(entry),
       static_cast<std::uint32_t>(git_tree_entry_filemode(entry))});
  return 0;
}

// git's ce_match_stat: what the file's lstat says against the entry's record. A racily
// clean entry (its file changed in the second the index was written) cannot be told by
// its stat: it is hashed, as git hashes it.
Verdict Judge(const Entry& entry, const struct stat& st, const struct stat& index_stat,
              bool file_mode) {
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

// Runs `work` on up to `jobs` threads, one for each `per_thread` items at most, this one
// among them: `work(true)` on this thread, `work(false)` on the others.
template <typename Work>
void OnThreads(Workers& workers, unsigned jobs, std::size_t items, std::size_t per_thread,
               const Work& work) {
  const std::size_t threads =
      std::min<std::size_t>(std::max(jobs, 1u), (items + per_thread - 1) / per_thread);
  ThreadGroup helpers(workers);
  if (threads > 1) helpers.Start(threads - 1, [&work](std::size_t) { work(false); });
  work(true);
}

WorkTreeStatus Sorted(WorkTreeStatus status) {
  std::sort(status.changed.begin(), status.changed.end());
  status.changed.erase(std::unique(status.changed.begin(), status.changed.end()),
                       status.changed.end());
  return status;
}

}  // namespace

WorkTreeStatus ReadWorkTreeStatus(git_repository* repo, Workers& workers, unsigned jobs,
                                  bool ask_git) {
  const bool unborn = git_repository_head_unborn(repo) == 1;
  // What is staged, from git while the files are looked at; else from libgit2 below.
  std::optional<GitStagedPaths> staged_by_git;
  if (ask_git && !unborn) staged_by_git.emplace(git_repository_path(repo));
  Owned<git_index, git_index_free> index;
  if (git_repository_index(&index.p, repo) != 0) Unreadable(LastError("cannot read the index"));
  Owned<git_config, git_config_free> config;
  if (git_repository_config_snapshot(&config.p, repo) != 0)
    Unreadable(LastError("cannot read the config"));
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
    entries.push_back({e->path, e->id, e->mode, e->file_size, e->mtime, e->ctime, e->ino});
    entries.back().judged = (e->flags & GIT_INDEX_ENTRY_VALID) == 0 &&
                            (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) == 0;
  }

  // The files against their records, then those their records cannot tell, hashed.
  const std::string top = git_repository_workdir(repo);
  std::atomic<std::size_t> next = 0;
  OnThreads(workers, jobs, entries.size(), 512, [&](bool) {
    // Runs of entries in the index's order, so that most share their folder with the one
    // before: each is looked at from its folder, opened once, not from the top.
    constexpr std::size_t kRun = 256;
    std::string folder;
    UniqueFd folder_fd;
    for (std::size_t first; (first = next.fetch_add(kRun)) < entries.size();) {
      for (std::size_t i = first; i < std::min(entries.size(), first + kRun); ++i) {
        Entry& entry = entries[i];
        if (!entry.judged) continue;
        const std::size_t slash = entry.path.rfind('/');
        const std::string_view in = slash == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(entry.path).substr(0, slash);
        if (!folder_fd.valid() || in != folder) {
          folder.assign(in);
          folder_fd = UniqueFd(
              open((top + folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        struct stat st {};
        const char* name = entry.path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        // A folder that is gone, or a link in the file's place, is a change.
        entry.verdict =
            folder_fd.valid() && fstatat(folder_fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0
                ? Judge(entry, st, index_stat, file_mode != 0)
                : Verdict::kChanged;
      }
    }
  });
  std::vector<Entry*> to_hash;
  for (Entry& entry : entries) {
    if (entry.verdict == Verdict::kHash) to_hash.push_back(&entry);
  }
  std::atomic<std::size_t> next_hash = 0;
  std::atomic<bool> failed = false;
  // A thread opens a repository of its own, whose attributes read the index again: worth
  // it only for many files (a fresh clone, all racily clean).
  OnThreads(workers, jobs, to_hash.size(), 256, [&](bool this_thread) {
    // libgit2's objects are not shared across threads: a repository each, this thread's
    // the caller's.
    Owned<git_repository, git_repository_free> opened;
    Owned<git_config, git_config_free> opened_config;
    if (!this_thread && (git_repository_open(&opened.p, git_repository_path(repo)) != 0 ||
                         git_repository_config_snapshot(&opened_config.p, opened.p) != 0)) {
      failed = true;
      return;
    }
    git_repository* const own = this_thread ? repo : opened.p;
    git_config* const own_config = this_thread ? config.p : opened_config.p;
    for (std::size_t i; (i = next_hash.fetch_add(1)) < to_hash.size();) {
      Entry& entry = *to_hash[i];
      const std::string file = top + entry.path;
      entry.filtered = NeedsFilterProgram(own, own_config, entry.path);
      entry.verdict =
          entry.filtered || ContentDiffers(own, entry, file) ? Verdict::kChanged : Verdict::kClean;
    }
  });
  if (failed) Unreadable(LastError("cannot read the repository"));
  for (const Entry& entry : entries) {
    if (entry.verdict == Verdict::kChanged) status.changed.push_back(entry.path);
    if (entry.filtered) status.filtered.push_back(entry.path);
  }

  // The index against HEAD's tree: what is staged. Both sides are in git's order of paths,
  // byte by byte, so one pass over each tells them; a general tree-to-index diff took some
  // times longer than all the rest.
  if (std::optional<std::vector<std::string>> staged =
          staged_by_git ? staged_by_git->Finish() : std::nullopt) {
    status.changed.insert(status.changed.end(), staged->begin(), staged->end());
    return Sorted(std::move(status));
  }
  std::vector<TreeFile> committed;
  if (!unborn) {
    Owned<git_object, git_object_free> tree;
    if (git_revparse_single(&tree.p, repo, "HEAD^{tree}") != 0 ||
        git_tree_walk(reinterpret_cast<git_tree*>(tree.p), GIT_TREEWALK_PRE, CollectFile,
                      &committed) != 0) {
      Unreadable(LastError("cannot read the history's newest commit"));
    }
  }
  const auto by_path = [](const auto& a, const auto& b) { return a.path < b.path; };
  std::sort(committed.begin(), committed.end(), by_path);
  std::sort(entries.begin(), entries.end(), by_path);
  auto in_tree = committed.begin();
  for (const Entry& entry : entries) {
    for (; in_tree != committed.end() && in_tree->path < entry.path; ++in_tree) {
      status.changed.push_back(in_tree->path);  // removed from the index
    }
    if (in_tree == committed.end() || in_tree->path != entry.path) {
      status.changed.push_back(entry.path);  // added to it
      continue;
    }
    if (!git_oid_equal(&in_tree->id, &entry.id) || in_tree->mode != entry.mode) {
      status.changed.push_back(entry.path);
    }
    ++in_tree;
  }
  for (; in_tree != committed.end(); ++in_tree) status.changed.push_back(in_tree->path);
  return Sorted(std::move(status));
}

}  // namespace crear

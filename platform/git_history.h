// When each file of a git work tree last changed, by its history: read with libgit2 in one
// pass over the commits, never one history walk per file.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace crear {

class GitHistory {
 public:
  // What the history says of one file.
  enum class Kind {
    kCommitted,    // tracked and unchanged: `time` is its newest commit's committer time
    kWorkingCopy,  // untracked, or changed since its last commit: use the file's own time
    kUnknown,      // its newest change lies beyond a shallow clone's history
  };
  struct Answer {
    Kind kind;
    std::time_t time = 0;
  };

  // The history of the work tree that holds `folder`, for the files below it, read on up
  // to `jobs` threads (0: DefaultJobs()). None, with `warning` saying why, where `folder`
  // lies in no work tree (or a bare repository). A branch with no commit yet gives an
  // empty history; a shallow clone one whose `warning` says what it cannot tell. Throws
  // Failure when the history cannot be read (a missing or damaged object, an unreadable
  // HEAD): a history cut short would give files wrong dates.
  static std::optional<GitHistory> Read(const std::string& folder, std::string* warning,
                                        unsigned jobs = 0);

  // For the file at `web_path` below the folder ("/docs/a.html").
  Answer File(std::string_view web_path) const;
  // For a folder: the newest commit time of what lies below it, if any was committed.
  std::optional<std::time_t> Folder(std::string_view web_path) const;

 private:
  std::map<std::string, std::time_t, std::less<>> committed_;  // by web path
  std::set<std::string, std::less<>> working_;                 // changed or untracked
  std::set<std::string, std::less<>> unknown_;                 // beyond a shallow history
};

}  // namespace crear

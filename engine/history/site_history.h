// When each file of a site last changed, by its git history (lastmod = "git"): the log
// that the platform reads, put in the site's terms (web paths, folders, shallow clones)
// and in the words its operator reads.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/git_history.h"

namespace crear {

class SiteHistory {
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

  // The history of the site in `folder`, read on up to `jobs` threads (those beside the
  // caller's borrowed from `workers`). None, with `warning` saying why, where `folder` lies
  // in no work tree; a shallow clone gives a history whose `warning` says what it cannot
  // tell. Throws Failure as GitLogReader::Open and Read do.
  // With `cache_folder`, what an earlier run kept there spares reading the commits it had
  // read, and what this one learnt is kept for the next (never for a shallow clone).
  static std::optional<SiteHistory> Read(const std::string& folder, Workers& workers, unsigned jobs,
                                         std::string* warning,
                                         const std::optional<std::string>& cache_folder = {});
  // The same from a log already read, for the files below its prefix.
  explicit SiteHistory(const GitLog& log);

  // For the file at `web_path` below the folder ("/docs/a.html").
  Answer File(std::string_view web_path) const;
  // Whether the repository has anything to say of the file at `web_path`: tracked, or
  // changed or added in the work tree.
  bool Knows(std::string_view web_path) const;
  // For a folder: the newest commit time of what lies below it, if any was committed.
  std::optional<std::time_t> Folder(std::string_view web_path) const;
  // How many files get no date because their change lies beyond a shallow clone.
  std::size_t unknown() const { return unknown_.size(); }
  // The files below the folder, by web path, dated by their own time only because a filter
  // program (never run) would be needed to tell whether they changed.
  const std::vector<std::string>& filtered() const { return filtered_; }

 private:
  // Puts among the working copies every file the history names that `log`'s index does
  // not hold: what stands at its path now is no commit's.
  void MarkUntracked(const GitLog& log);

  std::map<std::string, std::time_t, std::less<>> committed_;  // by web path
  std::set<std::string, std::less<>> working_;                 // changed or untracked
  std::set<std::string, std::less<>> unknown_;                 // beyond a shallow history
  std::vector<std::string> filtered_;
};

}  // namespace crear

#include "engine/history/site_history.h"

#include <limits.h>
#include <stdlib.h>

#include "engine/history/history_cache.h"

namespace crear {

SiteHistory::SiteHistory(const GitLog& log) {
  const std::string& prefix = log.prefix;
  const auto below = [&prefix](const std::string& repo_path) {
    return repo_path.compare(0, prefix.size(), prefix) == 0;
  };
  const auto web_path = [&prefix](const std::string& repo_path) {
    // Appended, not "/" + substr: g++ 12 warns falsely on that at -O3 (-Wrestrict).
    std::string path(1, '/');
    path.append(repo_path, prefix.size());
    return path;
  };
  for (const std::string& path : log.changed_in_work_tree) {
    if (below(path)) working_.insert(web_path(path));
  }
  for (const std::string& path : log.filtered) {
    if (below(path)) filtered_.push_back(web_path(path));
  }
  // Newest first: the first commit that changes a file is its newest change.
  for (const GitLog::Commit& commit : log.commits) {
    for (const std::string& path : commit.paths) {
      if (below(path)) committed_.emplace(web_path(path), commit.time);
    }
  }
  // The oldest commit brings every file that no later commit changed; beyond a shallow
  // clone's boundary that says nothing of when.
  for (const std::string& path : log.oldest.paths) {
    if (!below(path)) continue;
    std::string web = web_path(path);
    if (committed_.contains(web)) continue;
    if (log.cut_by_shallow) {
      unknown_.insert(std::move(web));
    } else {
      committed_.emplace(std::move(web), log.oldest.time);
    }
  }
  MarkUntracked(log);
}

void SiteHistory::MarkUntracked(const GitLog& log) {
  // Both sides sorted by path: one pass over each. The site's paths sort as the
  // repository's do, their common prefix taken off.
  const std::string& prefix = log.prefix;
  const auto below = [&prefix](const std::string& repo_path) {
    return std::string_view(repo_path).substr(prefix.size());
  };
  auto tracked = std::lower_bound(log.tracked.begin(), log.tracked.end(), prefix);
  const auto untracked = [&](const std::string& web) {
    const std::string_view path = std::string_view(web).substr(1);
    while (tracked != log.tracked.end() && tracked->starts_with(prefix) && below(*tracked) < path) {
      ++tracked;
    }
    return tracked == log.tracked.end() || !tracked->starts_with(prefix) || below(*tracked) != path;
  };
  for (const auto& [web, time] : committed_) {
    if (untracked(web)) working_.insert(web);
  }
  tracked = std::lower_bound(log.tracked.begin(), log.tracked.end(), prefix);
  for (const std::string& web : unknown_) {
    if (untracked(web)) working_.insert(web);
  }
}

std::optional<SiteHistory> SiteHistory::Read(const std::string& folder, Workers& workers,
                                             unsigned jobs, std::string* warning,
                                             const std::optional<std::string>& cache_folder) {
  // The work tree's status is begun first: git takes it while the cache is read.
  std::string why;
  const std::unique_ptr<GitLogReader> reader = GitLogReader::Open(folder, &why);
  if (!reader) {
    *warning = why + "; the dates are the files' own";
    return std::nullopt;
  }
  // The cache is the site's by the real path of its folder.
  std::string site, cache_file;
  std::optional<CachedDates> cached;
  if (cache_folder) {
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) != nullptr) {
      site = real;
      cache_file = HistoryCacheFile(*cache_folder, site);
      cached = ReadHistoryCache(cache_file, site);
    }
  }
  const GitLog log = reader->Read(workers, jobs, cached ? cached->commit : "");
  const bool from_cache = cached && log.stopped_at_known;
  SiteHistory history(log);
  // The commits since are newer: a file they changed keeps their date, not the cache's.
  if (from_cache) {
    // The cache holds most dates: those few go into it, not it into them.
    std::swap(history.committed_, cached->committed);
    for (auto& [path, time] : cached->committed) history.committed_.insert_or_assign(path, time);
    history.MarkUntracked(log);
  }
  if (!cache_file.empty() && !log.cut_by_shallow && !log.head.empty() &&
      !(from_cache && log.commits.empty())) {
    // Lent to the cache and taken back: a copy of every date would cost more than writing.
    CachedDates kept{log.head, std::move(history.committed_)};
    WriteHistoryCache(cache_file, site, kept);
    history.committed_ = std::move(kept.committed);
  }
  // A generator's output folder, which git ignores: every date would be the build's.
  if (history.committed_.empty() && history.unknown_.empty()) {
    *warning = "git tracks none of " + folder +
               "'s files (they are ignored or were never added); the dates are the files' own "
               "(where the pages carry their dates, lastmod = \"page\" reads them)";
  }
  if (!history.unknown_.empty()) {
    *warning = "the repository is a shallow clone: " + std::to_string(history.unknown_.size()) +
               " files whose last change lies beyond its history get no date; fetch the "
               "whole history (git fetch --unshallow) to date them";
  }
  return history;
}

SiteHistory::Answer SiteHistory::File(std::string_view web_path) const {
  if (working_.contains(web_path)) return {Kind::kWorkingCopy};
  if (const auto it = committed_.find(web_path); it != committed_.end()) {
    return {Kind::kCommitted, it->second};
  }
  if (unknown_.contains(web_path)) return {Kind::kUnknown};
  return {Kind::kWorkingCopy};  // not in the repository (ignored, say): the file's own time
}

bool SiteHistory::Knows(std::string_view web_path) const {
  return working_.contains(web_path) || committed_.contains(web_path) ||
         unknown_.contains(web_path);
}

std::optional<std::time_t> SiteHistory::Folder(std::string_view web_path) const {
  std::string prefix(web_path);
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::optional<std::time_t> newest;
  for (auto it = committed_.lower_bound(prefix);
       it != committed_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (!newest || it->second > *newest) newest = it->second;
  }
  return newest;
}

}  // namespace crear

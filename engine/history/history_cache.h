// What a run learnt of a site's git dates, kept in the user's cache folder so that the next
// run reads only the commits made since. A cache is a help, never a source: one that is
// damaged, of another version, of another site or unreadable is ignored (and rewritten),
// since a wrong date is worse than a slow run.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace crear {

// The dates of a site's committed files as of one commit.
struct CachedDates {
  std::string commit;                                         // hex id
  std::map<std::string, std::time_t, std::less<>> committed;  // by web path
};

// The cache folder: $XDG_CACHE_HOME/crear-sitemap, else $HOME/.cache/crear-sitemap; none
// without either. A relative XDG_CACHE_HOME is ignored: it would name a folder that moves
// with the working directory.
std::optional<std::string> DefaultHistoryCacheFolder();

// Where in `folder` the dates of the site whose work-tree folder is `site` (its real
// path: the key) are kept.
std::string HistoryCacheFile(const std::string& folder, std::string_view site);

// The dates kept at `file` for `site`; none where there are none, or none to trust.
// Never fails; reads at most a bounded number of bytes.
std::optional<CachedDates> ReadHistoryCache(const std::string& file, std::string_view site);

// Keeps `dates` for `site` at `file`, making its folder (0700) where needed, replacing what
// is there whole (never writing through a link). False, with nothing half written, when it
// cannot.
bool WriteHistoryCache(const std::string& file, std::string_view site, const CachedDates& dates);

}  // namespace crear

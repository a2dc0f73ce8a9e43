// --html: the sitemap as a page for people, readable in any browser, with a screen reader
// and on paper: the entries grouped by folder as nested lists, each page a link with its
// title and date, each folder with its count. One small inline stylesheet; no script and
// nothing from outside.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace crear {

struct PageEntry {
  std::string url;                   // the entry's URL, as the sitemap lists it
  std::string web_path;              // its path below the site's folder ("/docs/a.html")
  std::optional<std::string> title;  // the page's title, where it has one
  std::string lastmod;               // its date as the sitemap writes it; "" for none
};

// Past this many entries, one page a top-level folder, linked from the first.
inline constexpr std::size_t kEntriesOnOnePage = 5000;

// The pages for `entries` of the site at `server`: (file, HTML) pairs, `file` first; the
// others, past kEntriesOnOnePage, named as split sitemaps are (FILE-1.html, ...).
std::vector<std::pair<std::string, std::string>> SitemapPages(const std::vector<PageEntry>& entries,
                                                              const std::string& file,
                                                              const std::string& server);

// The same pages made one at a time, each handed to `visit` (file, HTML) as soon as it is
// made: those after the first in order, then the first.
void ForEachSitemapPage(const std::vector<PageEntry>& entries, const std::string& file,
                        const std::string& server,
                        const std::function<void(const std::string&, std::string)>& visit);

// The names (not paths) of the pages after the first that the earlier first page at `file`
// links, that lie beside it as regular files, named as this program names them (FILE-1.html,
// ...); none when there is no such page or it cannot be read.
std::vector<std::string> PagesOfEarlierSet(const std::string& file);

}  // namespace crear

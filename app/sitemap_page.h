// --html: the sitemap as a page for people, readable in any browser, with a screen reader
// and on paper: the entries grouped by folder as nested lists, each page a link with its
// title and date, each folder with its count. One small inline stylesheet; no script and
// nothing from outside.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/spool_file.h"

namespace crear {

struct PageEntry {
  std::string url;                   // the entry's URL, as the sitemap lists it
  std::string web_path;              // its path below the site's folder ("/docs/a.html")
  std::optional<std::string> title;  // the page's title, where it has one
  std::string lastmod;               // its date as the sitemap writes it; "" for none
  std::optional<std::string> lang;   // its page's html lang, where it has one
};

// Past this many entries, one page a top-level folder, linked from the first.
inline constexpr std::size_t kEntriesOnOnePage = 5000;

// The pages for `entries` of the site at `server`: (file, HTML) pairs, `file` first; the
// others, past kEntriesOnOnePage, named as split sitemaps are (FILE-1.html, ...).
std::vector<std::pair<std::string, std::string>> SitemapPages(const std::vector<PageEntry>& entries,
                                                              const std::string& file,
                                                              const std::string& server);

// The same pages made from the entries as they come, so that a big site's need not lie in
// memory: each entry's line of its page made at once and kept on disk, only the folders
// with their counts held. Used from one thread.
class SitemapPageSet final {
 public:
  SitemapPageSet(std::string file, std::string server);
  ~SitemapPageSet();
  SitemapPageSet(const SitemapPageSet&) = delete;
  SitemapPageSet& operator=(const SitemapPageSet&) = delete;

  // The next entry, as PageEntry has it. Throws bad_alloc only.
  void Add(std::string_view url, std::string_view web_path, std::optional<std::string_view> title,
           std::string_view lastmod, std::optional<std::string_view> lang = std::nullopt);
  // How many pages Write makes: one, or past kEntriesOnOnePage one a top-level folder and
  // the first.
  std::size_t Pages() const;
  // Writes the pages in pieces: for each, `begin` with its file, then `append` with its
  // bytes; those after the first in order, the first last. Throws Failure where the lines
  // kept cannot be read back, or as the calls do.
  void Write(const std::function<void(const std::string&)>& begin,
             const std::function<void(std::string_view)>& append) const;

 private:
  struct Node;
  class Reader;
  void Folder(Reader& out, const std::string& name, const Node& node) const;
  // A folder's own entries, each link that reads like another of the folder's with its
  // name.
  void Entries(Reader& out, const Node& node) const;
  // The html lang of the pages: the one most pages declare, else none ("").
  std::string Lang() const;

  std::string file_;
  std::string server_;
  std::unique_ptr<Node> root_;
  SpoolFile lines_;
  // The pages' html langs, case ignored, with how many declare each: the page's own is the
  // one most declare.
  std::unordered_map<std::string, std::size_t> langs_;
};

// Whether the regular file at `path` (not through a link) begins as a page of ours does,
// so that a later run may write over it.
bool IsSitemapPage(const std::string& path);

// The names (not paths) of the pages after the first that the earlier first page at `file`
// links, that lie beside it as regular files, named as this program names them (FILE-1.html,
// ...); none when there is no such page or it cannot be read.
std::vector<std::string> PagesOfEarlierSet(const std::string& file);

}  // namespace crear

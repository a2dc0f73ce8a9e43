// Where a run's sitemap goes when the caller writes it out as it is made: the lines of the
// document's frame and each entry as a typed value, in the order of the text, so that no
// output need read back what the engine wrote.
#pragma once

#include <optional>
#include <string_view>

#include "engine/walk/url_entry.h"

namespace crear {

// One entry of the sitemap. The views live only during the call that hands it over.
struct SitemapEntry {
  std::string_view line;        // the whole <url> element as the text holds it, no line end
  std::string_view url;         // its URL, as the loc holds it once XML-unescaped
  std::string_view lastmod;     // as written; empty for none
  std::string_view changefreq;  // as written; empty for none
  std::string_view priority;    // as written; empty for none
  // Where the plan reads titles (a page for people): the item's relative web path
  // ("/docs/a.html") and its page's title; else empty and none.
  std::string_view web_path;
  std::optional<std::string_view> title;
  std::optional<std::string_view> lang;  // with the title: its page's html lang, as written
  std::string_view news = {};            // its news:news element; empty for none
  // With lastmod = "content": how its content compares with the earlier run's record, and
  // the record to keep for the next (kNone: none).
  ContentChange content = ContentChange::kNone;
  const ContentRecord* record = nullptr;
};

// Takes the sitemap as a run makes it. Called on the run's thread, in the order of the
// text. A sink never throws but bad_alloc: a failure to write is its own to keep and to
// say when its caller finishes it.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // A line of the document's frame (the declaration, the generator comment, the urlset's
  // opening or closing), without its CR LF.
  virtual void Frame(std::string_view line) = 0;
  virtual void Entry(const SitemapEntry& entry) = 0;
};

}  // namespace crear

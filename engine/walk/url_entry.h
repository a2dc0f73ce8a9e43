// The URL entry builder: one item found in the site folder becomes one <url> line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/history/content_dates.h"
#include "engine/pages/news_entry.h"
#include "engine/pages/page_links.h"
#include "engine/protocol/protocol.h"
#include "engine/rules/filters.h"
#include "engine/urls/item_url.h"
#include "engine/walk/file_ahead.h"
#include "platform/date_time.h"
#include "platform/file_system.h"

namespace crear {

struct RunState;

// With lastmod = "content": how an entry's content compares with the record that the run's
// earlier dates (RunState::dates) keep of its URL.
enum class ContentChange {
  kNone,          // not dated by content (a folder, or another lastmod)
  kFirst,         // no earlier dates at all: dated by its head, else lastmod_fallback
  kNew,           // no record of its URL: dated by its head, else the run's clock
  kUnchanged,     // the same digest: its recorded date kept
  kChanged,       // another digest: dated by its head where later, else the run's clock
  kRulesChanged,  // recorded under other digest rules: its date kept, no change said
};

// What GetFileLink found beyond the entry line.
struct EntryFacts {
  std::size_t url_length = 0;        // the length of its URL, once built (also when too long)
  Refusal refusal = Refusal::kNone;  // the rule that refused the item, when one did
  bool future_date = false;          // its date lies past the run's clock: left out
  // With lastmod = "page": the source in the page's head that dated it, none where the
  // fallback did; and whether that date has no time (written as "YYYY-MM-DD").
  std::optional<PageDateSource> dated_by;
  bool date_only = false;
  bool page = false;  // a page that passed the name tests, for the robots and page rules
  // Refused as canonical: the URL shapes (bit 1 << UrlShape) under which the canonical link
  // names the page itself, the settings' shape aside.
  std::uint8_t canonical_shapes = 0;
  // With lastmod = "content": how its content compares with its record, and the record
  // this run keeps of it.
  ContentChange content = ContentChange::kNone;
  ContentRecord record;
  // A page of which the parser read only part, past one of its bounds (PageHead::cut).
  std::optional<PageBound> page_cut;
  // With RunPlan::titles, for a listed entry: its URL (with alternates or images too,
  // and wherever the loc needed an XML escape), its date as written, its title.
  std::string url;
  std::string lastmod;
  std::optional<std::string> title;
  std::optional<std::string> lang;  // with RunPlan::titles: its page's html lang, as written
  // Where a listed entry's values stand in its line, counted from the line's start, so
  // that a caller can hand them on typed (an absent element has size 0).
  struct Span {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct Spans {
    Span loc, lastmod, changefreq, priority;
    Span news;  // the whole news:news element
  };
  Spans spans;
  bool loc_is_url = true;  // the loc needed no XML escape: its text is the URL itself
  // With SiteSettings::news, for a listed page: why it got no news:news (kNone: it did).
  NotNews not_news = NotNews::kNone;
  // With SiteSettings::alternates, images or videos, for a listed page: what its entry
  // links to.
  // The entry holds its images; its alternates are for the caller to write, once the
  // whole site has settled them (SiteLinkChecks).
  // Null where it carries none. Held apart: every file's slot of the read-ahead holds an
  // EntryFacts, and zeroing 256 bytes more for each took 5 to 9% of the default run.
  std::unique_ptr<PageLinks> links;
};

// One item as the walk lists it, offered to the entry builder.
struct ListedItem {
  const std::string& sFile;  // its full path
  DateTime dData;            // its last modification, as the service reports it
  // Its size as listed, for the redirection test; none: the test looks at the file.
  std::optional<std::uint64_t> size = {};
  bool is_folder = false;
  // What was read of it ahead of the walk, used instead of reading the file; its page's
  // links are moved out of it. Null: nothing.
  FileAhead* ahead = nullptr;
};

// The entry line for `item`, or the empty text when a filter refuses it. Reads the root
// folder's Path, base URL, UTC offset, plan (settings and clock) and robots rules from
// `state`; `fs` serves the redirection test and the rules that read a page's head (only for
// pages those rules would otherwise list). `facts`, when given, receives what was found.
// Failures of the service (a page that cannot be read among them), and a date that cannot
// be written, pass to the caller.
std::string GetFileLink(const RunState& state, FileSystem& fs, const ListedItem& item,
                        EntryFacts* facts = nullptr);
// The same, with the entry line appended to `out`; whether there was one. On failure
// `out` is left as it was. Safe to call from several threads at once where `fs` allows
// concurrent reads and each has its own `out`, `facts` and `item.ahead`.
bool AppendFileLink(std::string& out, const RunState& state, FileSystem& fs, const ListedItem& item,
                    EntryFacts* facts);

// The entry line of `item` as the service listed it (a file, or with `is_folder` a folder
// offered like one), with what was read of it ahead (null: nothing), appended to `out` by
// AppendFileLink: the one way an item of the walk becomes an entry, whether the walk's thread
// or the pool's builds it. Fails and may be called from several threads as AppendFileLink.
bool AppendItemLink(std::string& out, const RunState& state, FileSystem& fs, const Item& item,
                    bool is_folder, FileAhead* ahead, EntryFacts* facts);

// The URL the page at relative web path `web_path` has under `shape`, its server answering
// a folder's URL as the settings say (index names, trailing slash); reads nothing.
std::string UrlUnderShape(const SiteSettings& settings, const std::string& sWebServer,
                          const std::string& web_path, UrlShape shape);

// The URL at which the page at full path `sFile` is listed, as the settings' URL shape
// makes it, below the base URL `sWebServer` and the root folder's Path `sRootPath`; none
// where another file takes that URL. Fails as `fs` does.
std::optional<std::string> ListedUrl(FileSystem& fs, const SiteSettings& settings,
                                     const std::string& sWebServer, const std::string& sRootPath,
                                     const std::string& sFile);

// Every URL at which the file at relative web path `web_path` could be listed under the
// settings' URL shape, without reading anything: its own, and where the shape allows, its
// name without ".html" and its folder's URL (with and without the slash). For what a run
// could not judge.
std::vector<std::string> UrlsAnItemMayHave(const SiteSettings& settings,
                                           const std::string& sWebServer,
                                           const std::string& web_path);

// `url` (absolute) as the file it names on the site is listed, where the settings' URL
// shape lists that file elsewhere: ".../about.html" under urls = "clean" is ".../about",
// ".../blog/index.html" is ".../blog/"; any other URL as it is. Fails never: a folder that
// cannot be read leaves the URL as it is.
std::string AsListedUrl(FileSystem& fs, const SiteSettings& settings, const std::string& sWebServer,
                        const std::string& sRootPath, std::string url);

// The links of a page with `head`, listed at `url`, as its entry writes them (LinksOf),
// each image on the site that is not in the site folder named among the problems, and the
// images made into the entry's elements (images_xml). Safe to call from several threads
// where `fs` allows concurrent reads.
PageLinks EntryLinks(FileSystem& fs, const SiteSettings& settings, const std::string& sWebServer,
                     const std::string& sRootPath, const PageHead& head, const std::string& url);

}  // namespace crear

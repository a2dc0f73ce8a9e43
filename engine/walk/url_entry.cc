#include "engine/walk/url_entry.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/pages/content_digest.h"
#include "engine/pages/page_rules.h"
#include "engine/protocol/w3c_date.h"
#include "engine/protocol/xml_escape.h"
#include "engine/urls/language_tag.h"
#include "engine/urls/percent_encoding.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "engine/walk/run_state.h"
#include "platform/text.h"

namespace crear {
namespace {

// The date that a page's head gives, from the first source that holds one, and that
// source; none where none does. A date without a time stays one.
std::optional<std::pair<DateTime, PageDateSource>> PageDate(const PageHead& head, bool* date_only) {
  for (std::size_t i = 0; i < kPageDateSources; ++i) {
    if (!head.dates[i]) continue;
    const std::string_view text = TrimBlanks(*head.dates[i]);
    const std::optional<std::time_t> seconds = ParseW3cDateTime(text);
    if (!seconds) continue;
    // A year no sitemap can carry ("0000-01-01") is no date: the next source is read.
    const std::optional<DateTime> date = UtcDateTime(*seconds);
    if (!date || !IsSitemapYear(date->year)) continue;
    *date_only = text.size() == 10;  // YYYY-MM-DD
    return std::pair{*date, static_cast<PageDateSource>(i)};
  }
  return std::nullopt;
}

// With lastmod = "content": the digest of what a reader reads at `item`: a page's, from
// the parse of its head; else its bytes', read only where its size or time differs from
// `record` (null: none).
Digest ItemDigest(FileSystem& fs, const ListedItem& item, const PageHead* head,
                  const ContentRecord* record, ContentRecord& kept) {
  if (head != nullptr && head->digest) return *head->digest;
  std::unique_ptr<ReadableFile> file;
  if (item.size) {
    kept.size = *item.size;
  } else {
    file = fs.OpenForReading(item.sFile);
    kept.size = file->Length();
  }
  if (record != nullptr && record->size == kept.size && record->mtime == kept.mtime) {
    return record->digest;
  }
  if (!file) file = fs.OpenForReading(item.sFile);
  Digester digester;
  file->ReadPieces([&digester](std::string_view piece) { digester.Add(piece); });
  return digester.Finish();
}

// With lastmod = "content": the date of the entry at `url`, by how its digest compares with
// its record, and in `facts` that comparison and the record to keep. None: the fallback
// dates it (a first run, and nothing in its head).
std::optional<DateTime> ContentDate(const RunState& state, FileSystem& fs, const ListedItem& item,
                                    const PageHead* head, const std::string& url,
                                    EntryFacts& facts) {
  const ContentDates* const dates = state.dates;
  const ContentRecord* const record = dates != nullptr ? dates->Find(url) : nullptr;
  facts.record.mtime = SecondsOf(item.dData);
  facts.record.digest = ItemDigest(fs, item, head, record, facts.record);
  std::optional<std::pair<DateTime, PageDateSource>> dated;
  bool head_date_only = false;
  if (head != nullptr) dated = PageDate(*head, &head_date_only);
  const auto by_head = [&]() -> std::optional<DateTime> {
    if (!dated) return std::nullopt;
    facts.dated_by = dated->second;
    facts.date_only = head_date_only;
    return dated->first;
  };
  const auto by_clock = [&state] { return UtcDateTime(state.Plan().now); };
  const auto recorded = [&facts, record]() -> std::optional<DateTime> {
    facts.date_only = record->date_only;
    if (record->date == kUndated) return std::nullopt;
    return UtcDateTime(record->date);
  };
  if (dates == nullptr) {
    facts.content = ContentChange::kFirst;
    return by_head();
  }
  if (record == nullptr) {
    facts.content = ContentChange::kNew;
    if (const std::optional<DateTime> date = by_head()) return date;
    return by_clock();
  }
  if (dates->rules() != kContentDigestRules) {
    facts.content = ContentChange::kRulesChanged;
    return recorded();
  }
  if (record->digest == facts.record.digest) {
    facts.content = ContentChange::kUnchanged;
    return recorded();
  }
  facts.content = ContentChange::kChanged;
  if (dated && SecondsOf(dated->first) > record->date) return by_head();
  return by_clock();
}

// The date an entry carries, as the settings say; none for no lastmod element. With
// lastmod = "page" or "content", `head` is the page's (null for what is no page), and
// `facts` says what dated it.
std::optional<DateTime> EntryDate(const RunState& state, FileSystem& fs, const ListedItem& item,
                                  const std::string& web_path, const std::string& url,
                                  const PageHead* head, EntryFacts& facts) {
  const std::string& sFile = item.sFile;
  const DateTime& dData = item.dData;
  const bool is_folder = item.is_folder;
  LastmodSource source = state.settings().lastmod;
  if (source == LastmodSource::kContent && !is_folder) {
    std::optional<DateTime> date = ContentDate(state, fs, item, head, url, facts);
    // Only a first run's undated entry takes the fallback's date; a record kept undated
    // stays so.
    if (date || facts.content != ContentChange::kFirst) return date;
    facts.dated_by.reset();
    source = state.settings().lastmod_fallback;
  }
  if (source == LastmodSource::kPage) {
    if (head != nullptr) {
      if (const auto dated = PageDate(*head, &facts.date_only)) {
        facts.dated_by = dated->second;
        return dated->first;
      }
    }
    source = state.settings().lastmod_fallback;
  }
  if (source == LastmodSource::kContent) source = state.settings().lastmod_fallback;
  switch (source) {
    case LastmodSource::kNone:
    case LastmodSource::kPage:
    case LastmodSource::kContent:
      return std::nullopt;
    case LastmodSource::kMtime:
      return dData;
    case LastmodSource::kGit:
      break;
  }
  if (state.git_unreadable) return std::nullopt;
  if (!state.git) return dData;
  if (is_folder) {
    const std::optional<std::time_t> newest = state.git->Folder(web_path);
    return newest ? UtcDateTime(*newest) : dData;
  }
  SiteHistory::Answer answer = state.git->File(web_path);
  // Reached through a followed link, a file is in the repository by its real path.
  if (state.settings().follow_links && !state.git->Knows(web_path)) {
    if (const std::optional<std::string> real = fs.PathBelowRoot(sFile);
        real && *real != web_path) {
      answer = state.git->File(*real);
    }
  }
  switch (answer.kind) {
    case SiteHistory::Kind::kCommitted:
      return UtcDateTime(answer.time);
    case SiteHistory::Kind::kWorkingCopy:
      return dData;
    case SiteHistory::Kind::kUnknown:
      return std::nullopt;
  }
  return dData;
}

// `path` without its ".html", or none: "about.html" gives "about". Only ".html": a host
// that answers "/about" with about.html (try_files $uri $uri.html $uri/) tries no ".htm".
std::optional<std::string_view> WithoutPageExtension(std::string_view path) {
  constexpr std::string_view kEnding = ".html";
  if (path.size() > kEnding.size() + 1 && path.ends_with(kEnding) &&
      path[path.size() - kEnding.size() - 1] != '/') {
    return path.substr(0, path.size() - kEnding.size());
  }
  return std::nullopt;
}

// The web path the entry is listed at, as the settings' URL shape makes it, in `listed`
// (the item's own web path on entry); kSameUrl where another file takes that URL because
// the server answers with it.
Refusal ListedPath(FileSystem& fs, const SiteSettings& settings, const std::string& sFile,
                   bool is_folder, std::string& listed) {
  const UrlShape shape = settings.Shape();
  if (shape == UrlShape::kFiles || is_folder) return Refusal::kNone;
  if (TakesFolderUrl(fs, settings.index_names, sFile)) {
    listed.erase(listed.rfind('/') + 1);  // "/blog/"
    if (!settings.trailing_slash && listed.size() > 1) {
      listed.pop_back();  // "/blog"
      // Beside a "blog.html", the server answers "/blog" with that file.
      const std::string folder = sFile.substr(0, sFile.rfind('/'));
      if (shape == UrlShape::kClean && fs.Exists(folder + ".html")) return Refusal::kSameUrl;
    }
    return Refusal::kNone;
  }
  if (shape != UrlShape::kClean) return Refusal::kNone;
  const std::optional<std::string_view> bare = WithoutPageExtension(listed);
  if (!bare) return Refusal::kNone;
  listed.resize(bare->size());
  return Refusal::kNone;
}

// Whether `name` is one of the names a folder's index page may have.
bool IsIndexName(const SiteSettings& settings, std::string_view name) {
  return std::find(settings.index_names.begin(), settings.index_names.end(), name) !=
         settings.index_names.end();
}

}  // namespace

std::string UrlUnderShape(const SiteSettings& settings, const std::string& sWebServer,
                          const std::string& web_path, UrlShape shape) {
  std::string listed = web_path;
  const std::string_view name = std::string_view(web_path).substr(web_path.rfind('/') + 1);
  if (shape != UrlShape::kFiles && IsIndexName(settings, name)) {
    listed.erase(listed.rfind('/') + 1);  // "/blog/"
    if (!settings.trailing_slash && listed.size() > 1) listed.pop_back();
  } else if (shape == UrlShape::kClean) {
    if (const std::optional<std::string_view> bare = WithoutPageExtension(listed)) {
      listed.resize(bare->size());
    }
  }
  return ItemUrl(sWebServer, listed);
}

std::optional<std::string> ListedUrl(FileSystem& fs, const SiteSettings& settings,
                                     const std::string& sWebServer, const std::string& sRootPath,
                                     const std::string& sFile) {
  std::string listed = RelativeWebPath(sFile, sRootPath);
  if (ListedPath(fs, settings, sFile, false, listed) != Refusal::kNone) return std::nullopt;
  return ItemUrl(sWebServer, listed);
}

std::vector<std::string> UrlsAnItemMayHave(const SiteSettings& settings,
                                           const std::string& sWebServer,
                                           const std::string& web_path) {
  std::vector<std::string> urls = {ItemUrl(sWebServer, web_path)};
  const UrlShape shape = settings.Shape();
  if (shape == UrlShape::kFiles) return urls;
  const std::string_view name = std::string_view(web_path).substr(web_path.rfind('/') + 1);
  if (IsIndexName(settings, name)) {
    const std::string folder = web_path.substr(0, web_path.size() - name.size());  // "/blog/"
    urls.push_back(ItemUrl(sWebServer, folder));
    if (folder.size() > 1) urls.push_back(ItemUrl(sWebServer, folder.substr(0, folder.size() - 1)));
  }
  if (shape == UrlShape::kClean) {
    if (const std::optional<std::string_view> bare = WithoutPageExtension(web_path)) {
      urls.push_back(ItemUrl(sWebServer, std::string(*bare)));
    }
  }
  return urls;
}

std::string AsListedUrl(FileSystem& fs, const SiteSettings& settings, const std::string& sWebServer,
                        const std::string& sRootPath, std::string url) {
  if (settings.Shape() == UrlShape::kFiles || url.find('?') != std::string::npos) return url;
  const std::optional<std::string> web_path = WebPathOfUrl(ItemUrl(sWebServer, ""), url);
  if (!web_path) return url;
  // Only an index page's name or a page's ".html" can change; a folder has neither.
  const std::string_view name = std::string_view(*web_path).substr(web_path->rfind('/') + 1);
  if (!IsIndexName(settings, name) &&
      !(settings.Shape() == UrlShape::kClean && WithoutPageExtension(*web_path))) {
    return url;
  }
  try {
    const std::string sFile = JoinPath(sRootPath, web_path->substr(1));
    if (!fs.Exists(sFile)) return url;
    std::optional<std::string> listed = ListedUrl(fs, settings, sWebServer, sRootPath, sFile);
    // As written where nothing changes: the host keeps the page's spelling.
    if (listed && *listed != ItemUrl(sWebServer, *web_path)) return std::move(*listed);
  } catch (const std::exception&) {
    // A folder that cannot be read leaves the link as the page wrote it.
  }
  return url;
}

PageLinks EntryLinks(FileSystem& fs, const SiteSettings& settings, const std::string& sWebServer,
                     const std::string& sRootPath, const PageHead& head, const std::string& url) {
  PageLinks links = LinksOf(settings, head, url, [&](std::string link) {
    return AsListedUrl(fs, settings, sWebServer, sRootPath, std::move(link));
  });
  const std::string base = ItemUrl(sWebServer, "");
  for (const std::string& image : links.images) {
    const std::optional<std::string> web_path = WebPathOfUrl(base, image);
    if (!web_path) continue;  // elsewhere: nothing to look for
    bool there = true;
    try {
      there = fs.Exists(JoinPath(sRootPath, web_path->substr(1)));
    } catch (const std::exception&) {
      // A folder that cannot be read says nothing of the image.
    }
    if (!there) {
      links.problems.push_back(
          LinkProblem{LinkProblem::Kind::kImage,
                      "image: " + url + " shows " + image + ", which is not in the site folder"});
    }
  }
  // Made here, which may be a thread of the read-ahead pool, and freed here too.
  // Where the site settles its chrome, the images wait for it as URLs.
  if (!settings.ImagesWaitForTheSite()) {
    AppendImages(links.images_xml, links);
    links.images = {};
  }
  return links;
}

std::string GetFileLink(const RunState& state, FileSystem& fs, const ListedItem& item,
                        EntryFacts* facts) {
  std::string entry;
  AppendFileLink(entry, state, fs, item, facts);
  return entry;
}

bool AppendItemLink(std::string& out, const RunState& state, FileSystem& fs, const Item& item,
                    bool is_folder, FileAhead* ahead, EntryFacts* facts) {
  return AppendFileLink(out, state, fs,
                        ListedItem{.sFile = item.Path(),
                                   .dData = item.DateLastModified(),
                                   .size = item.Size(),
                                   .is_folder = is_folder,
                                   .ahead = ahead},
                        facts);
}

namespace {

// The rule that refuses the item at `web_path` by its name, kind or bytes alone, before any
// URL is made; kNone where none does.
Refusal NameRefusal(const RunPlan& plan, FileSystem& fs, const ListedItem& item,
                    const std::string& web_path) {
  const SiteSettings& settings = plan.settings;
  const bool is_folder = item.is_folder;
  if (settings.redirects == RedirectRule::kBuiltIn &&
      FileIsRedirection(fs, item.sFile, item.size,
                        item.ahead != nullptr ? &item.ahead->first : nullptr)) {
    return Refusal::kRedirect;
  }
  if (FileExtensionIsBad(web_path, settings.lists)) return Refusal::kExtension;
  if (FileNameIsBad(web_path, settings.lists)) return Refusal::kExcludedName;
  // The settings file speaks to this tool, not to search engines.
  if (web_path.size() == sizeof kSettingsFileName &&
      web_path.compare(1, std::string::npos, kSettingsFileName) == 0) {
    return Refusal::kSettingsFile;
  }
  if (!plan.own_outputs.empty() && IsOwnOutput(plan.own_outputs, web_path)) {
    return Refusal::kOwnOutput;
  }
  // Whether or not this run pushes: the key proves the site's to search engines, and is
  // no page of it.
  if (!is_folder && settings.IsIndexNowKeyPath(web_path)) {
    return Refusal::kIndexNowKey;
  }
  if (settings.Excluded(web_path, is_folder)) return Refusal::kExcludeGlob;
  // What a host answers for every missing URL is no page of the site's: the root's, and a
  // language folder's ("/ca/404.html") on a multilingual site.
  if (settings.not_found_page && !is_folder && web_path.ends_with("/404.html") &&
      (web_path.size() == 9 ||
       (web_path.find('/', 1) == web_path.size() - 9 &&
        IsLanguageFolderName(std::string_view(web_path).substr(1, web_path.size() - 10))))) {
    return Refusal::kNotFoundPage;
  }
  if (!settings.image_entries && !is_folder && IsImageFile(web_path)) return Refusal::kImageFile;
  return Refusal::kNone;
}

// The links of the page with `head` listed at `url`: found ahead where the listing was,
// else found now.
PageLinks LinksOfPage(const RunState& state, FileSystem& fs, const ListedItem& item,
                      const PageHead& head, const std::string& url) {
  const SiteSettings& settings = state.settings();
  FileAhead* const ahead = item.ahead;
  if (ahead != nullptr && ahead->links && ahead->links_url == url) {
    PageLinks links = std::move(*ahead->links);
    ahead->links.reset();
    return links;
  }
  if (ahead != nullptr && !ahead->links_url.empty()) {
    // Found for another URL (the folder changed since), or taken already: the page's
    // lists were dropped.
    return EntryLinks(fs, settings, state.sWebServer, state.sRootPath,
                      PageHeadOf(settings, fs, item.sFile), url);
  }
  return EntryLinks(fs, settings, state.sWebServer, state.sRootPath, head, url);
}

// The URL shapes other than the settings' under which `head`'s canonical link names the
// page at `web_path` itself (bit 1 << UrlShape): a site of clean URLs read as another shape.
std::uint8_t ShapesOfOwnCanonical(const RunState& state, const PageHead& head,
                                  const std::string& url, const std::string& web_path) {
  const SiteSettings& settings = state.settings();
  const std::string base = head.base ? ResolveReference(url, *head.base) : url;
  const std::string named = ComparableUrl(ResolveReference(base, *head.canonical));
  std::uint8_t shapes = 0;
  for (const UrlShape shape : {UrlShape::kFiles, UrlShape::kFolders, UrlShape::kClean}) {
    if (shape != settings.Shape() &&
        ComparableUrl(UrlUnderShape(settings, state.sWebServer, web_path, shape)) == named) {
      shapes |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(shape));
    }
  }
  return shapes;
}

// What an entry's line holds beside its URL.
struct EntryParts {
  const std::string* lastmod = nullptr;  // none: no date
  EntryValues values;
  const PageLinks* links = nullptr;  // its images and videos
  const std::optional<std::string>* news = nullptr;
};

// Appends the entry line of `url` with `parts` to `out`, recording in `facts` where each
// value stands.
void WriteEntry(std::string& out, const std::string& url, const EntryParts& parts,
                EntryFacts& facts) {
  std::string& entry = out;
  const std::size_t start = entry.size();
  // Records where the element just appended (from `from`, its tags `open` and `close`
  // around it) holds its text.
  const auto span = [&entry, start](std::size_t from, std::size_t open, std::size_t close) {
    return EntryFacts::Span{static_cast<std::uint32_t>(from + open - start),
                            static_cast<std::uint32_t>(entry.size() - from - open - close)};
  };
  const auto element = [&](const char* open, std::string_view text, const char* close) {
    const std::size_t from = entry.size();
    entry.append(open).append(text).append(close);
    return span(from, std::strlen(open), std::strlen(close));
  };
  entry += "<url>";
  {
    const std::size_t from = entry.size();
    entry += "<loc>";
    AppendEscapedUrl(entry, url);
    entry += "</loc>";
    facts.spans.loc = span(from, 5, 6);
    facts.loc_is_url = facts.spans.loc.size == url.size();
  }
  if (parts.lastmod != nullptr) {
    facts.spans.lastmod = element("<lastmod>", *parts.lastmod, "</lastmod>");
  }
  if (parts.values.changefreq) {
    facts.spans.changefreq = element("<changefreq>", *parts.values.changefreq, "</changefreq>");
  }
  if (parts.values.priority) {
    facts.spans.priority = element("<priority>", *parts.values.priority, "</priority>");
  }
  if (parts.links != nullptr) entry.append(parts.links->images_xml).append(parts.links->videos_xml);
  if (parts.news != nullptr && *parts.news) {
    const std::size_t from = entry.size();
    entry += **parts.news;
    facts.spans.news = span(from, 0, 0);
  }
  // The alternates wait for the whole site, which settles the clusters.
  entry += "</url>";
}

}  // namespace

bool AppendFileLink(std::string& out, const RunState& state, FileSystem& fs, const ListedItem& item,
                    EntryFacts* facts) {
  const std::string& sFile = item.sFile;
  const bool is_folder = item.is_folder;
  EntryFacts found;
  if (facts == nullptr) facts = &found;
  *facts = EntryFacts{};
  const auto refuse = [facts](Refusal refusal) {
    facts->refusal = refusal;
    return false;
  };
  const RunPlan& plan = state.Plan();
  const SiteSettings& settings = plan.settings;
  const std::string web_path = RelativeWebPath(sFile, state.sRootPath);
  if (const Refusal refusal = NameRefusal(plan, fs, item, web_path); refusal != Refusal::kNone) {
    return refuse(refusal);
  }
  facts->page = !is_folder && IsHtmlPage(web_path);
  std::string listed = web_path;
  if (const Refusal refusal = ListedPath(fs, settings, sFile, is_folder, listed);
      refusal != Refusal::kNone) {
    return refuse(refusal);
  }
  const std::string url = ItemUrl(state.sWebServer, listed);
  if (state.robots && !state.robots->Allows(UrlPath(url))) return refuse(Refusal::kRobotsTxt);
  // Search engines refuse such a URL, and the file that holds it.
  facts->url_length = url.size();
  if (url.size() > kMaxUrlLength) return refuse(Refusal::kLongUrl);
  // The page's head, as read ahead or read now.
  const PageHead* head = nullptr;
  std::optional<PageHead> read_now;
  if (plan.ReadsPages() && facts->page) {
    if (item.ahead != nullptr && item.ahead->head) {
      head = &*item.ahead->head;
    } else {
      head = &read_now.emplace(PageHeadOf(settings, fs, sFile));
    }
    facts->page_cut = head->cut;
    const Refusal refusal =
        PageRefusal(settings, *head, url,
                    listed == web_path ? std::string() : ItemUrl(state.sWebServer, web_path));
    if (refusal == Refusal::kCanonical) {
      facts->canonical_shapes = ShapesOfOwnCanonical(state, *head, url, web_path);
    }
    if (refusal != Refusal::kNone) return refuse(refusal);
    if (plan.titles) {
      facts->title = head->title;
      facts->lang = head->lang;
    }
  }
  std::optional<DateTime> date = EntryDate(state, fs, item, web_path, url, head, *facts);
  if (facts->content != ContentChange::kNone) {
    // Kept as dated, a date in the future too: the next run meets it as this one did.
    facts->record.date = date ? SecondsOf(*date) : kUndated;
    facts->record.date_only = date && facts->date_only;
  }
  if (date && plan.now != 0 && SecondsOf(*date) > plan.now + kFutureDateSlack) {
    facts->future_date = true;
    date.reset();
  }
  std::string lastmod;
  if (date) {
    lastmod = Iso8601Date(*date, state.iUtcOffset);
    if (facts->date_only) lastmod.resize(10);  // "YYYY-MM-DD", as the page gave it
  }
  if (plan.titles || settings.CarriesLinks()) facts->url = url;
  const bool links = head != nullptr && settings.CarriesLinks();
  if (links) facts->links = std::make_unique<PageLinks>(LinksOfPage(state, fs, item, *head, url));
  std::optional<std::string> news;
  if (settings.news && head != nullptr)
    news = NewsElement(settings, *head, plan.now, &facts->not_news);
  // Appended only now that nothing can fail: `out` holds the whole line or is as it was.
  WriteEntry(
      out, url,
      EntryParts{.lastmod = date ? &lastmod : nullptr,
                 // The rules by part of the site, in the protocol's order:
                 // changefreq, then priority.
                 .values = settings.rules.empty() ? EntryValues{settings.priority, std::nullopt}
                                                  : settings.ValuesFor(web_path, is_folder),
                 .links = links ? facts->links.get() : nullptr,
                 .news = &news},
      *facts);
  if (!facts->loc_is_url && facts->url.empty()) facts->url = url;
  if (date && plan.titles) facts->lastmod = std::move(lastmod);
  return true;
}

}  // namespace crear

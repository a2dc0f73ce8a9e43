// A site's own settings, from crear-sitemap.toml in its root folder (or a file named on the
// command line). Without a settings file every value is the built-in one, and the sitemap
// is exactly what it has always been.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/filters.h"
#include "engine/rules/glob.h"

namespace crear {

inline constexpr char kSettingsFileName[] = "crear-sitemap.toml";

enum class Protocol { k084, k09 };
// kPage: the date a page's head gives (PageDateSource), else the fallback's.
// kContent: by when what a reader reads on the page last changed (ContentDigest), the dates
// kept from run to run in a dates file (ContentDates).
enum class LastmodSource { kMtime, kGit, kNone, kPage, kContent };
// The shape of the URLs listed: the files' own; an index page as its folder; and that with
// "about.html" as "/about", which static hosts answer (nginx: try_files $uri $uri.html $uri/).
enum class UrlShape { kFiles, kFolders, kClean };
// Which pages count as redirections: the small upper-case stubs of the built-in test, or
// any page whose refresh meta tag sends the reader to another URL.
enum class RedirectRule { kBuiltIn, kAny };

// A [[rules]] table: what the entries its pattern matches get. Unset keys say nothing, so
// that an earlier rule's value holds; "none" leaves the element out.
struct EntryRule {
  Glob match;
  std::optional<std::optional<std::string>> priority;    // a priority text, or none
  std::optional<std::optional<std::string>> changefreq;  // one of the protocol's words, or none
  std::string where;  // "path:line", for a refusal found once the plan is whole
};

// What the rules give an entry.
struct EntryValues {
  std::optional<std::string> priority;
  std::optional<std::string> changefreq;
};

struct SiteSettings {
  Protocol protocol = Protocol::k084;
  // Whether the settings or an option named the protocol; where none did, a run that asks
  // for what only 0.9 carries uses 0.9 (RaiseProtocolWhereNeeded).
  bool protocol_named = false;
  std::optional<std::string> priority = "0.5";  // the element's text; none: no element
  LastmodSource lastmod = LastmodSource::kMtime;
  // With lastmod = "page", the date of what the page's head does not date (and of every
  // file that is no page); with "content", of what a first run dates: the file's time, the
  // history's, or none. Never kPage nor kContent.
  LastmodSource lastmod_fallback = LastmodSource::kMtime;
  // Whether the run reads the site's git history for its dates.
  bool UsesGit() const {
    return lastmod == LastmodSource::kGit ||
           ((lastmod == LastmodSource::kPage || lastmod == LastmodSource::kContent) &&
            lastmod_fallback == LastmodSource::kGit);
  }
  FilterLists lists = FilterLists::BuiltIn();
  std::vector<Glob> exclude;  // items and folders left out
  bool follow_links = false;
  bool robots = false;     // honour robots.txt and robots meta tags
  bool canonical = false;  // leave out pages whose canonical URL is another one
  RedirectRule redirects = RedirectRule::kBuiltIn;
  bool index_urls = false;  // a folder's index page gets the folder's URL (urls = "folders")
  UrlShape urls = UrlShape::kFiles;
  bool trailing_slash = true;  // a folder's URL ends in "/" (with folders and clean)
  bool text_format = false;    // format = "text": -o writes the protocol's text format
  // html = "FILE": a sitemap page for people, written where the settings say (a relative
  // path from the site's folder). The page needs each page's title, read from its head.
  std::optional<std::string> html_page;
  std::string html_page_where;  // where the settings file says so: "PATH:LINE"
  // dates_file = "FILE": where lastmod = "content" keeps its dates (a relative path from the
  // site's folder); none: beside the sitemap, as FILE.dates.
  std::optional<std::string> dates_file;
  std::string dates_file_where;  // where the settings file says so: "PATH:LINE"
  // earlier = "site", "none" or a sitemap's URL: where a run with no earlier set beside -o
  // reads the published one and its dates (FetchEarlierSet); none: "site" where indexnow
  // names an endpoint, else "none".
  std::optional<std::string> earlier;
  // Each page's hreflang alternates, from its head, as xhtml:link elements (0.9 only).
  bool alternates = false;
  // The images each page shows, from its body, as image:image elements (0.9 only).
  bool images = false;
  // Hosts besides the site's whose images are written ("cdn.example.com"), case ignored.
  std::vector<std::string> image_hosts;
  // Image files keep their own <url> entries; false leaves them out (image search reads
  // image:image, not entries for image files).
  bool image_entries = true;
  // The root's 404.html, the page static hosts serve for every missing URL, is left out
  // (not_found_page = true, the default); false lists it as any page.
  bool not_found_page = true;
  // With images: an image that the same URL shows on more than half the pages of a site of
  // 20 pages or more is its chrome (a logo, a navigation icon), left out (image_chrome =
  // true, the default); false keeps them.
  bool image_chrome = true;
  // Whether the images wait for the whole site, which settles its chrome.
  bool ImagesWaitForTheSite() const { return images && image_chrome; }
  // The videos each page plays, from its body, as video:video (0.9 only).
  bool videos = false;
  // Hosts besides the site's whose videos are written, as image_hosts.
  std::vector<std::string> video_hosts;
  // Pages whose head says they were published within two days of the run get news:news
  // (0.9 only), for this publication's name; news_publication is needed then.
  bool news = false;
  std::optional<std::string> news_publication;
  // The news' language where the page's html lang gives none ("ca", "zh-tw").
  std::optional<std::string> news_language;
  // IndexNow: the endpoint that the URLs a run with -o changed are pushed to (none: no
  // push), the key, and where on the site its file lies (none: KEY.txt at the root).
  std::optional<std::string> indexnow;
  std::optional<std::string> indexnow_key;
  std::optional<std::string> indexnow_key_location;
  // The IndexNow key's file's path on the site: indexnow_key_location's, else "/KEY.txt";
  // empty without either.
  std::string IndexNowKeyPath() const;
  // Whether `web_path` is that file's; false without a key.
  bool IsIndexNowKeyPath(std::string_view web_path) const;
  std::string indexnow_key_location_where;  // where the settings file names that: "PATH:LINE"
  // Whether the run reads pages' bodies, and whether their entries carry links.
  bool ReadsBodies() const { return images || videos || DigestsPages(); }
  // Whether pages are dated by their content's digest.
  bool DigestsPages() const { return lastmod == LastmodSource::kContent; }
  bool CarriesLinks() const { return alternates || images || videos; }
  // The shape in force: index_urls is the short form of "folders".
  UrlShape Shape() const {
    return urls == UrlShape::kFiles && index_urls ? UrlShape::kFolders : urls;
  }
  // The names a server answers a folder's URL with, first the one it prefers. Where a folder
  // holds several, only the first takes the folder's URL; the others keep their own.
  // nginx and Apache serve only index.html unless told otherwise.
  std::vector<std::string> index_names = {"index.html"};
  // Priority and change frequency by part of the site; for each key the last matching rule
  // that sets it decides, the global priority holding where none does.
  std::vector<EntryRule> rules;

  // Whether a rule needs to read the heads of pages.
  bool ReadsPages() const {
    return robots || canonical || redirects == RedirectRule::kAny || CarriesLinks() || news ||
           lastmod == LastmodSource::kPage || DigestsPages();
  }
  // Whether `web_path` is left out by an exclude pattern.
  bool Excluded(std::string_view web_path, bool is_folder) const;
  // The priority and change frequency of the entry at `web_path`.
  EntryValues ValuesFor(std::string_view web_path, bool is_folder) const;
};

// The namespace of the urlset (and sitemapindex) element.
std::string_view NamespaceOf(Protocol protocol);

// A number from 0.0 to 1.0 or "none", and a number as a priority's text (at most four
// decimals, one at least: 1 is "1.0"); none for any other text or number.
std::optional<std::optional<std::string>> ParsePriority(std::string_view text);
std::optional<std::string> PriorityText(double value);

// One of the protocol's change frequencies ("always", "hourly", "daily", "weekly",
// "monthly", "yearly", "never").
bool IsChangeFrequency(std::string_view text);

// What of `settings` only protocol 0.9 carries, the first: an extension or a rule's
// change frequency (naming the rule's path:line); empty for nothing.
std::string NeedsProtocol09(const SiteSettings& settings);

// Where no protocol was named and `settings` ask for what only 0.9 carries: 0.9, and what
// says so ("the sitemap uses protocol 0.9, which alternates (xhtml:link) need ..."); else
// empty, and nothing changed.
std::string RaiseProtocolWhereNeeded(SiteSettings& settings);

// Whether `key` is an IndexNow key: 8 to 128 characters of a-z, A-Z, 0-9 and "-".
bool IsIndexNowKey(std::string_view key);

// Throws Failure (EINVAL) where a setting lacks one it needs: news without
// news_publication.
void CheckSettingsNeeds(const SiteSettings& settings);

// Throws Failure (EINVAL) when `settings` ask for what their protocol cannot carry: a
// change frequency (naming the rule's path:line), alternates or images (0.84 has none).
void CheckSettingsFitTheProtocol(const SiteSettings& settings);

}  // namespace crear

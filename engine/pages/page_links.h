// What a page links to that its sitemap entry carries: its language versions (hreflang
// alternates) and the images it shows, resolved as browsers resolve links and kept to what
// search engines take; and what only the whole site can say: whether each cluster of
// language versions is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/pages/page_head.h"
#include "engine/settings/site_settings.h"
#include "platform/text_arena.h"

namespace crear {

// The search engines read at most this many images of one page.
inline constexpr std::size_t kMostImagesPerPage = 1000;

inline constexpr char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";
inline constexpr char kImageNamespace[] = "http://www.google.com/schemas/sitemap-image/1.1";
inline constexpr char kVideoNamespace[] = "http://www.google.com/schemas/sitemap-video/1.1";
// Video search reads a title and a description of at most these many characters.
inline constexpr std::size_t kMostVideoTitle = 100;
inline constexpr std::size_t kMostVideoDescription = 2048;

// Something of a page's links that the operator should know: a cluster that search engines
// will ignore, an image or a video that will not be shown, a recent page that is no news.
struct LinkProblem {
  enum class Kind { kHreflang, kImage, kVideo, kNews };
  Kind kind;
  std::string text;  // "hreflang: PAGE names ...", "image: PAGE shows ...", "video: ..."
};

// A page's links as its entry writes them.
struct PageLinks {
  std::vector<HreflangLink> alternates;  // absolute, as the page names them
  std::vector<std::string> comparable;   // each alternate's URL as URLs compare
  std::string own;                       // with alternates, the page's URL as URLs compare
  std::vector<std::string> images;       // absolute
  std::vector<LinkProblem> problems;     // of this page alone, in its order
  std::size_t decorative_images = 0;     // images the page marks as decoration: left out
  // With alternates, where the page names none that is itself: so that the site gives it
  // its own (SiteLinkChecks), its html lang as written, if any.
  bool names_itself = true;
  std::optional<std::string> html_lang;
  // Once made ready for the entry (EntryLinks): the image:image elements, `images` then
  // empty.
  std::string images_xml;
  // With videos: the video:video elements of the videos the entry carries, and how many.
  std::string videos_xml;
  std::size_t videos = 0;
};

// `reference` resolved against the absolute URL `base` and written as a sitemap writes a
// URL: percent-encoding normalised, dot segments removed (escaped ones too), the host in
// ASCII, no fragment, no empty port; none unless it is an http or https URL whose authority
// AuthorityProblem accepts.
std::optional<std::string> ResolveLink(std::string_view base, std::string_view reference);

// The references of one page resolved as ResolveLink resolves them, with a short way for
// the plain ones ("photo.jpg", "/img/a.png") that most pages are made of: a gallery's
// thousand images should not cost a thousand parses of the page's own URL.
class LinkResolver {
 public:
  // For the page at the absolute `page_url`, whose references resolve against `base`.
  LinkResolver(std::string base, const std::string& page_url);

  std::optional<std::string> operator()(std::string_view reference) const;
  // Whether `url`, as this resolves it, is on the page's site.
  bool OnSite(const std::string& url) const;

 private:
  // A relative reference of path characters alone: no scheme, authority, query, fragment,
  // escape, blank or dot segment, and nothing the encoding would change.
  static bool IsPlain(std::string_view reference);

  std::string base_;
  std::string page_site_;  // SiteOf the page
  std::string origin_;     // "https://example.com", as written in the base
  std::string folder_;     // the base up to its last "/"; empty: no short way
  std::string site_;       // SiteOf(base_)
};

// The links that `head`, of the page listed at the absolute URL `page_url`, gives its entry
// under `settings` (alternates and images as they ask): references resolved against the
// page's base; alternates only on the site, with good language tags, one per language, and
// the page's own added (with its html lang) where it names none; images on the site or on
// one of settings.image_hosts, each once, kMostImagesPerPage at most; videos on the site or
// one of settings.video_hosts, with a thumbnail, a title and a description, each once, as
// their elements (a video without one is among the problems). Where the page names
// no link to itself, `names_itself` says so, for the site to settle its language.
// `as_listed`, where
// given, turns each alternate's URL into the one its page is listed at (under urls =
// "clean", ".../about.html" into ".../about"), before the links are compared.
PageLinks LinksOf(const SiteSettings& settings, const PageHead& head, const std::string& page_url,
                  const std::function<std::string(std::string)>& as_listed = {});

// Appends the image:image elements of `links` to an entry's text.
void AppendImages(std::string& entry, const PageLinks& links);
// Appends the xhtml:link elements of `alternates` to an entry's text.
void AppendAlternates(std::string& entry, const std::vector<HreflangLink>& alternates);
// Appends one of them.
void AppendAlternate(std::string& entry, std::string_view hreflang, std::string_view href);

// Which pages of a set name which others, as URLs compare: what tells a whole cluster from
// one that search engines ignore. The URLs are kept as their hashes, since a big site has
// hundreds of thousands. Not thread-safe.
class ClusterIndex {
 public:
  // A URL of the set, as URLs compare.
  void Listed(std::string_view comparable);
  // A page of the set at `own` that names `alternates`, all as URLs compare; pages are
  // numbered from 0 in the order given.
  void Page(std::string_view own, const std::vector<std::string>& alternates);
  std::size_t listed() const { return listed_.size(); }

  enum class Link {
    kItself,        // the page's own URL
    kNotListed,     // a URL that is not in the set
    kNotNamedBack,  // a page of the set that does not name this one
    kWhole,
  };
  // What the `alternate`-th URL that page `page` names is.
  Link Judge(std::size_t page, std::size_t alternate) const;
  // The URL of page `page`, and the `alternate`-th it names, as hashes of their forms.
  std::uint64_t Own(std::size_t page) const { return names_[page].own; }
  std::uint64_t Named(std::size_t page, std::size_t alternate) const {
    return names_[page].alternates[alternate];
  }

 private:
  struct Names {
    std::uint64_t own;
    std::vector<std::uint64_t> alternates;
  };
  std::unordered_set<std::uint64_t> listed_;
  std::unordered_map<std::uint64_t, std::size_t> pages_;  // a page's own URL: its number
  std::vector<Names> names_;
};

// The clusters across the site, fed with every entry as the walk lists it; and the
// alternates, which only the whole site can settle, written into the text last. Not
// thread-safe.
class SiteLinkChecks {
 public:
  // For the entries of a site whose URLs start with `base` (as ItemUrl writes it, ending
  // in "/"), whose comparable forms are then made from the base's. Default: no base.
  explicit SiteLinkChecks(const std::string& base = {});

  // An entry listed at `url` (absolute).
  void Listed(std::string_view url);
  // The alternates of the page listed at `url`, and its images where they wait for the
  // site, which go at offset `at` of the sitemap's text (before its entry's "</url>");
  // pages come in the order of their offsets.
  void Page(const std::string& url, PageLinks links, std::size_t at);
  // Settles the site's chrome, for a site of `pages` pages: each image that more than half
  // of them show, where they are 20 or more, is left out; how many images that left out.
  std::uint64_t SettleChrome(std::uint64_t pages);
  // `url` as URLs compare (ComparableUrl), made faster for an entry's URL below the base.
  std::string Comparable(std::string_view url) const;

  // Settles each cluster: for each page, in the order given, each alternate that is not in
  // this sitemap, and each that does not name the page back, which search engines would
  // take for a broken cluster and which is left out. A page that names no link to itself
  // gets one, last, for the language its cluster gives it (every page that names it names
  // it for that one), else for its html lang; where they disagree, or the language is
  // taken, none, and what stood in the way is among the problems.
  std::vector<LinkProblem> CheckClusters();
  // Writes each page's alternates that are kept into `text`, at their offsets: the text
  // before them must be as it was when the pages were given.
  void InsertAlternates(std::string& text) const;
  // The same one page at a time, for a text that is not held whole: the pages with
  // alternates or images, in order, each with its offset and the elements that go there
  // (its images, then its alternates).
  std::size_t pages() const { return clusters_.size(); }
  std::size_t OffsetOf(std::size_t page) const { return clusters_[page].at; }
  std::string AlternatesOf(std::size_t page) const;

 private:
  // One a page with alternates, numbered as in `index_`; its texts in `texts_`, made on
  // this thread rather than kept where the page was read.
  static constexpr std::uint32_t kNoText = 0xFFFFFFFF;
  struct Cluster {
    std::uint32_t url;
    std::size_t at = 0;
    std::uint32_t first = 0;  // its alternates in `alternates_`
    std::uint32_t count = 0;
    bool names_itself = true;
    std::uint32_t html_lang = kNoText;  // where it does not: its html lang, if any
    std::uint32_t own_lang = kNoText;   // once settled: the language of its own link, if added
    std::uint32_t first_image = 0;      // its images in `images_`, where they wait
    std::uint32_t images = 0;
  };
  // The page's own link, where it names none, settled; what stood in the way, if any.
  std::optional<std::string> SettleOwnLink(Cluster& cluster,
                                           const std::vector<std::uint32_t>& given, bool disagree);
  struct Alternate {
    std::uint32_t hreflang, href;  // as written, numbered in `texts_`
    bool kept = true;              // once settled: it is written
  };
  std::string base_, comparable_base_;
  ClusterIndex index_;
  TextSet texts_;  // each page's URL, and the alternates' languages and URLs
  // Blocks rather than one array: a million entries never copied whole as they grow.
  std::deque<Cluster> clusters_;  // pages with alternates, in order
  std::deque<Alternate> alternates_;
  std::deque<std::uint32_t> images_;                        // numbered in `texts_`
  std::unordered_map<std::uint32_t, std::uint32_t> shown_;  // an image: the pages showing it
  std::unordered_set<std::uint32_t> chrome_;                // once settled: left out
};

// The web path below the site's base URL `base` (as ItemUrl writes it, ending in "/") that
// the absolute `url` names, where an image is looked for: "/img/a.png", percent-decoded, without
// query and fragment; none where it lies elsewhere or climbs out with a "." or ".." segment.
std::optional<std::string> WebPathOfUrl(std::string_view base, std::string_view url);

}  // namespace crear

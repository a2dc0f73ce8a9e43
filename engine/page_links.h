// What a page links to that its sitemap entry carries: its language versions (hreflang
// alternates) and the images it shows, resolved as browsers resolve links and kept to what
// search engines take; and the checks that need the whole site: whether each cluster of
// language versions is whole, and whether each image is in the site folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/page_head.h"
#include "engine/site_settings.h"

namespace crear {

// The search engines read at most this many images of one page.
inline constexpr std::size_t kMostImagesPerPage = 1000;

inline constexpr char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";
inline constexpr char kImageNamespace[] = "http://www.google.com/schemas/sitemap-image/1.1";

// Something of a page's links that the operator should know: a cluster that search engines
// will ignore, an image that will not be shown.
struct LinkProblem {
  enum class Kind { kHreflang, kImage };
  Kind kind;
  std::string text;  // "hreflang: PAGE names ...", "image: PAGE shows ..."
};

// A page's links as its entry writes them.
struct PageLinks {
  std::vector<HreflangLink> alternates;  // absolute; the page's own link last where added
  std::vector<std::string> images;       // absolute
  std::vector<LinkProblem> problems;     // of this page alone, in its order
};

// Whether `tag` is a well-formed BCP 47 language tag ("ca", "es-ES", "zh-Hant", "es-419",
// "x-default"), case ignored, whose language has two or three letters, as every registered
// one has.
bool IsLanguageTag(std::string_view tag);

// The links that `head`, of the page listed at the absolute URL `page_url`, gives its entry
// under `settings` (alternates and images as they ask): references resolved against the
// page's base; alternates only on the site, with good language tags, one per language, and
// the page's own added (with its html lang) where it names none; images on the site or on
// one of settings.image_hosts, each once, kMostImagesPerPage at most.
PageLinks LinksOf(const SiteSettings& settings, const PageHead& head, const std::string& page_url);

// Appends the image:image elements of `links` to an entry's text.
void AppendImages(std::string& entry, const PageLinks& links);
// Appends the xhtml:link elements of `alternates` to an entry's text.
void AppendAlternates(std::string& entry, const std::vector<HreflangLink>& alternates);

// The checks across the site, fed with every entry as the walk lists it; and the
// alternates, which only the whole site can settle, written into the text last. Not
// thread-safe.
class SiteLinkChecks {
 public:
  // An entry listed at `url` (absolute).
  void Listed(std::string_view url);
  // The links of the page listed at `url`, whose alternates go at offset `at` of the
  // sitemap's text (before its entry's "</url>"); pages come in the order of their offsets.
  void Page(const std::string& url, const PageLinks& links, std::size_t at);

  // Settles each cluster: for each page, in the order given, each alternate that is not in
  // this sitemap, and each that does not name the page back, which search engines would
  // take for a broken cluster and which is left out.
  std::vector<LinkProblem> CheckClusters();
  // Writes each page's alternates that are kept into `text`, at their offsets: the text
  // before them must be as it was when the pages were given.
  void InsertAlternates(std::string& text) const;
  // Each image, once, that `in_folder` says is not in the site folder (false); it answers
  // none where it cannot tell (another host, say).
  std::vector<LinkProblem> MissingImages(
      const std::function<std::optional<bool>(const std::string& url)>& in_folder) const;

 private:
  struct Cluster {
    std::string url;
    std::size_t at = 0;
    std::vector<HreflangLink> alternates;  // as written
    std::vector<std::string> comparable;   // each alternate's URL, as URLs compare
    std::vector<bool> kept;                // once settled: each alternate is written
  };
  std::unordered_set<std::uint64_t> listed_;                 // hashes of comparable URLs
  std::vector<Cluster> clusters_;                            // pages with alternates, in order
  std::unordered_map<std::uint64_t, std::size_t> page_;      // comparable URL's hash: its cluster
  std::vector<std::pair<std::string, std::string>> images_;  // image, first page showing it
  std::unordered_set<std::string> image_seen_;
};

// The web path below the site's base URL `base` (as ItemUrl writes it, ending in "/") that
// the absolute `url` names: "/img/a.png", percent-decoded, without query and fragment; none
// where it lies elsewhere or climbs out with a "." or ".." segment.
std::optional<std::string> WebPathOfUrl(std::string_view base, std::string_view url);

}  // namespace crear

// What the head of an HTML page tells search engines: whether to index it, its canonical
// URL, its language versions, and whether it sends the reader elsewhere; and, where asked,
// the images its body shows. Read with an HTML5 parser, as browsers and crawlers read
// pages, from the first kPageHeadLimit bytes only (kPageBodyLimit for the images).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/html_parse.h"
#include "platform/digest.h"

namespace crear {

inline constexpr std::size_t kPageHeadLimit = 64 * 1024;
// Past this, a page's images are not looked for: a gallery page rarely passes a few
// hundred kilobytes of HTML, and the parser's tree costs several times the page.
inline constexpr std::size_t kPageBodyLimit = 1024 * 1024;

// Where a page's head may give its date, in the order they are taken (lastmod = "page"):
// the first that holds a date dates the page; the published ones only where no modified
// one does.
enum class PageDateSource {
  kArticleModified,   // <meta property="article:modified_time" content="...">
  kOgUpdated,         // <meta property="og:updated_time" content="...">
  kJsonLdModified,    // "dateModified" in a <script type="application/ld+json">
  kArticlePublished,  // <meta property="article:published_time" content="...">
  kJsonLdPublished,   // "datePublished" in the JSON-LD
};
inline constexpr std::size_t kPageDateSources = 5;

// "article:modified_time", "og:updated_time", "JSON-LD dateModified", ...
std::string_view PageDateSourceName(PageDateSource source);

// A <link rel="alternate" hreflang="LANG" href="URL">, as written.
struct HreflangLink {
  std::string hreflang;
  std::string href;
  bool operator==(const HreflangLink&) const = default;
};

// A <video> of the body, as written: its src (else its first <source>'s), its poster, and
// the names the element gives itself.
struct PageVideo {
  std::string src;  // empty: none
  std::string poster;
  std::optional<std::string> title;       // its title attribute
  std::optional<std::string> aria_label;  // its aria-label
  bool operator==(const PageVideo&) const = default;
};

struct PageHead {
  bool noindex = false;                    // a robots meta tag says "noindex" or "none"
  std::optional<std::string> canonical;    // the first canonical link's href, as written
  std::optional<std::string> title;        // the first title's text, its white space collapsed
  std::optional<std::string> refresh_url;  // a refresh meta tag's URL; "" for the page itself
  std::optional<std::string> base;         // the base element's href, as written
  std::optional<std::string> lang;         // the html element's lang, as written
  // The head's og:title, og:description and description meta tags, the first of each.
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> description;
  std::vector<HreflangLink> alternates;  // in the page's order
  // The head's og:image; with ReadPage's images, then one for each <img> and <picture> of
  // the body, its largest candidate (src counting as 1x); as written, in document order.
  std::vector<std::string> images;
  // With ReadPage's images: the body's images left out as decoration (an empty alt, role
  // "presentation" or "none", aria-hidden "true").
  std::size_t decorative_images = 0;
  // With ReadPage's body: each <video> of it, in document order.
  std::vector<PageVideo> videos;
  // The head's dates as written, the first of each source (by PageDateSource); a JSON-LD
  // script is read only to 32 levels and 64 KiB.
  std::array<std::optional<std::string>, kPageDateSources> dates;
  // Where the parser read only part of the page, as BoundForParser allowed: none for the
  // whole (within kPageHeadLimit, or kPageBodyLimit for the images).
  std::optional<PageBound> cut;
  // With ReadPage's digest: what a reader reads on the page (ContentDigest).
  std::optional<Digest> digest;
  bool operator==(const PageHead&) const = default;
};

// Parses `html` (the start of a page, any bytes) and reads the elements of its head. Only
// as much is parsed as is needed to know that the head has ended: first `first_prefix`
// bytes (by default a little past where the head seems to end), then four times as many
// each time, up to kPageHeadLimit. Never fails; the answer does not depend on
// `first_prefix`.
PageHead ReadPageHead(std::string_view html,
                      std::optional<std::size_t> first_prefix = std::nullopt);

// ReadPageHead, always from the parser's tree: the reading that its pass without one gives
// too, for the tests that hold them to it.
PageHead ReadPageHeadByTree(std::string_view html,
                            std::optional<std::size_t> first_prefix = std::nullopt);

// The first of `texts` (a page's title, its og:title, ...) that holds more than white
// space, without the white space at its ends; none for none.
std::optional<std::string_view> FirstGiven(
    std::initializer_list<const std::optional<std::string>*> texts);

// What ReadPage reads beyond the head.
struct PageReads {
  bool media = false;   // the images and videos the body shows
  bool digest = false;  // the digest of its content
};

// ReadPageHead, and with `reads` the body's images and videos or the content's digest too,
// from one parse of the page's first kPageBodyLimit bytes. Never fails.
PageHead ReadPage(std::string_view html, PageReads reads);
// ReadPage, always from the parser's tree: the reading that ReadPage's pass without one
// gives too, for the tests and benchmarks that hold them to it.
PageHead ReadPageByTree(std::string_view html, PageReads reads);
inline PageHead ReadPage(std::string_view html, bool body) {
  return ReadPage(html, PageReads{.media = body});
}

// The URL of a refresh meta tag's `content` ("5; url=/new"): "" when it names none (the
// page reloads itself), none when the content is no refresh at all.
std::optional<std::string> RefreshUrl(std::string_view content);

}  // namespace crear

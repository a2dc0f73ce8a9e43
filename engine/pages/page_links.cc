/*
 * Turns the language versions, images and videos that a page names into absolute URLs fit for a
 * sitemap, and writes them as XML. LinksOf handles one page: it resolves references through a
 * LinkResolver, drops what does not fit and returns the rest as PageLinks. SiteLinkChecks then
 * gathers the pages: Page stores their links as ids of interned texts in shared arrays that a
 * Cluster slices, while ClusterIndex keeps hashes of the same links under the same page numbers,
 * to judge which pages name each other. CheckClusters and SettleChrome need the Listed and Page
 * calls to be done, and their results decide what InsertAlternates puts into the text, so it runs
 * last.
 */
#include "engine/pages/page_links.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/protocol/protocol.h"
#include "engine/protocol/xml_escape.h"
#include "engine/urls/language_tag.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "platform/text.h"

namespace crear {
namespace {

// Equal texts give equal values within one run, which is what ClusterIndex compares in place of
// the URLs; std::hash promises nothing between runs, so these must not be stored.
std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

// `reference` as an absolute http or https URL without its fragment, with an ASCII host and no
// empty port; none for another scheme, a missing host or a host that cannot be written so.
// LinkResolver's short way must give the same text as this does, since URLs from both are
// compared.
std::optional<std::string> ResolveLink(std::string_view base, std::string_view reference) {
  std::string url = NormalisePercentEncoding(ResolveReference(base, reference));
  if (const std::size_t hash = url.find('#'); hash != std::string::npos) url.erase(hash);
  const std::size_t colon = SchemeLength(url);
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    return std::nullopt;
  }
  std::size_t authority = AuthorityEnd(url);
  // "://" takes three characters after the scheme, so in an "http" URL (colon 4) the host starts
  // at 7; an authority that ends there or sooner names no host.
  if (authority <= colon + 3) return std::nullopt;
  if (const std::size_t kept = WithoutEmptyPort(std::string_view(url).substr(0, authority)).size();
      kept != authority) {
    url.erase(kept, authority - kept);
    authority = kept;
  }
  // Looks at the authority alone: a '%' or a non-ASCII byte in the path is no reason to convert
  // the host. An escaped host is decoded first, so that both spellings of a name end as the same
  // ASCII one.
  if (std::any_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(authority),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '%'; })) {
    std::optional<std::string> ascii = WithAsciiHost(PercentDecode(url.substr(0, authority)));
    if (!ascii) return std::nullopt;
    url = *ascii + url.substr(authority);
  }
  if (!AuthorityProblem(url).empty()) return std::nullopt;
  return url;
}

LinkResolver::LinkResolver(std::string base, const std::string& page_url)
    : base_(std::move(base)), page_site_(SiteOf(page_url)) {
  // The empty reference resolves to the base itself, so this is the base as ResolveLink writes it;
  // a difference from base_ means that joined strings would differ too.
  const std::optional<std::string> normal = ResolveLink(base_, "");
  const std::size_t authority = AuthorityEnd(base_);
  const std::string_view path = std::string_view(base_).substr(authority);
  // The short way needs a base in the form the long way writes, with no query to drop
  // and no dot segment to remove.
  if (!normal || *normal != base_ || base_.find_first_of("?#") != std::string::npos ||
      path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return;
  }
  origin_ = base_.substr(0, authority);
  folder_ = path.empty() ? origin_ + "/" : base_.substr(0, base_.rfind('/') + 1);
  site_ = SiteOf(base_);
}

std::optional<std::string> LinkResolver::operator()(std::string_view reference) const {
  if (!folder_.empty() && IsPlain(reference)) {
    return (reference.front() == '/' ? origin_ : folder_) + std::string(reference);
  }
  return ResolveLink(base_, reference);
}

bool LinkResolver::OnSite(const std::string& url) const {
  if (!site_.empty() && url.starts_with(origin_) &&
      (url.size() == origin_.size() || url[origin_.size()] == '/')) {
    return site_ == page_site_;
  }
  return !page_site_.empty() && SiteOf(url) == page_site_;
}

// Whether joining `reference` to the origin or folder gives what ResolveLink would. ':' is not in
// the set, as it may end a scheme; nor are '?', '#' and '%', which need parsing, cutting or
// normalising. "//host" names another host, an empty reference means the base and not its folder,
// and dot segments have to be removed.
bool LinkResolver::IsPlain(std::string_view reference) {
  if (reference.empty() || reference.starts_with("//")) return false;
  for (const char c : reference) {
    if (!IsAlnum(c) && std::string_view("-._~!$&'()*+,;=@/").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return !HasDotSegment(reference);
}

namespace {

// `text` cut to at most `most` characters (UTF-8 code points), at a character's start.
std::string_view CutToCharacters(std::string_view text, std::size_t most) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (characters++ == most) return text.substr(0, at);
  }
  return text;
}

// Whether `url`, as `resolve` resolves it, is on the page's site or on one of `hosts`, case
// ignored.
bool OnSiteOrOneOf(const LinkResolver& resolve, const std::vector<std::string>& hosts,
                   const std::string& url) {
  return resolve.OnSite(url) ||
         std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
           return EqualsIgnoringCase(HostOf(url), host);
         });
}

// The video:video elements of the page's videos, into `links`: each with a thumbnail (its
// poster), a content URL (its src), a title (its own, else the page's) and a description
// (the page's), on the site or on one of settings.video_hosts, each content URL once;
// what keeps one out goes to `problem`.
template <typename Problem>
void AddVideos(const SiteSettings& settings, const PageHead& head, const LinkResolver& resolve,
               Problem problem, PageLinks& links) {
  // Why a video's source or poster at `url` cannot be written, or empty.
  const auto misfit = [&](const std::string& url, bool poster) -> std::string {
    // The reason is a clause that starts with its own comma, to follow " plays URL" in the
    // message. The host is checked before the length, so a URL that fails both is reported for its
    // host.
    if (!OnSiteOrOneOf(resolve, settings.video_hosts, url)) {
      return (poster ? ", whose poster " + url : std::string(", which")) +
             " is on another host (see video_hosts)";
    }
    if (url.size() > kMaxUrlLength) {
      return std::string(", whose ") + (poster ? "poster" : "src") + " has a URL of " +
             std::to_string(url.size()) + " characters (the protocol allows " +
             std::to_string(kMaxUrlLength) + ")";
    }
    return {};
  };
  // One description serves the whole page: without it, every video of the page is left out. It is
  // a view into `head`, as the titles below are, so `head` must outlive the loop.
  const std::optional<std::string_view> description =
      FirstGiven({&head.og_description, &head.description});
  std::unordered_set<std::string> seen;
  for (const PageVideo& video : head.videos) {
    // An empty src or poster is not resolved: it would give the URL of the base, and the page
    // would pass for its own video.
    const std::optional<std::string> content =
        video.src.empty() ? std::nullopt : resolve(video.src);
    const std::optional<std::string> thumbnail =
        video.poster.empty() ? std::nullopt : resolve(video.poster);
    const std::string named = content ? *content : "a video";
    const std::optional<std::string_view> title =
        FirstGiven({&video.title, &video.aria_label, &head.og_title, &head.title});
    // Names the first thing missing, in this order, so a video that lacks several gets one
    // message.
    const char* missing = !content       ? "no src"
                          : !thumbnail   ? "no poster (its thumbnail)"
                          : !title       ? "no title (title, aria-label, og:title or <title>)"
                          : !description ? "no description (og:description or description)"
                                         : nullptr;
    if (missing != nullptr) {
      problem(" plays " + named + ", which has " + missing + "; left out");
      continue;
    }
    // Past the test for missing parts, so a video without a poster does not keep out a later,
    // complete one with the same src. But before the test of hosts and lengths, so a src refused
    // there is reported once and not tried again.
    if (!seen.insert(*content).second) continue;
    // The source first, then the poster: the first that does not fit says why.
    std::string why = misfit(*content, false);
    if (why.empty()) why = misfit(*thumbnail, true);
    if (!why.empty()) {
      problem(" plays " + named + why + "; left out");
      continue;
    }
    std::string& xml = links.videos_xml;
    xml += "<video:video><video:thumbnail_loc>";
    AppendEscapedUrl(xml, *thumbnail);
    xml += "</video:thumbnail_loc><video:title>";
    // Cut before it is escaped: the limit counts the characters of the title, not those of
    // "&amp;", and no escape is cut in two.
    AppendXmlText(xml, CutToCharacters(*title, kMostVideoTitle));
    xml += "</video:title><video:description>";
    AppendXmlText(xml, CutToCharacters(*description, kMostVideoDescription));
    xml += "</video:description><video:content_loc>";
    AppendEscapedUrl(xml, *content);
    xml += "</video:content_loc></video:video>";
    ++links.videos;
  }
}

}  // namespace

// The links of one page that may go into its sitemap entry, with a problem for the language links
// and videos left out on the way and for images on other hosts, too long or too many. Relative
// references start from the page's <base>, itself resolved against `page_url`, but the site is
// that of `page_url`: a <base> on another host puts relative links off the site. `as_listed` may
// be empty.
PageLinks LinksOf(const SiteSettings& settings, const PageHead& head, const std::string& page_url,
                  const std::function<std::string(std::string)>& as_listed) {
  PageLinks links;
  const LinkResolver resolve(head.base ? ResolveReference(page_url, *head.base) : page_url,
                             page_url);
  const auto problem = [&](LinkProblem::Kind kind, const std::string& text) {
    const char* what = kind == LinkProblem::Kind::kHreflang ? "hreflang: "
                       : kind == LinkProblem::Kind::kImage  ? "image: "
                                                            : "video: ";
    links.problems.push_back(LinkProblem{kind, what + page_url + text});
  };
  if (settings.alternates && !head.alternates.empty()) {
    constexpr LinkProblem::Kind kKind = LinkProblem::Kind::kHreflang;
    links.own = ComparableUrl(page_url);
    const std::string& own = links.own;
    // The entry already taken for `lang`, case ignored: "en-us" finds "en-US". Its position is
    // also its position in links.comparable, as both vectors grow together below.
    const auto with_language = [&links](std::string_view lang) {
      return std::find_if(
          links.alternates.begin(), links.alternates.end(),
          [&](const HreflangLink& written) { return EqualsIgnoringCase(written.hreflang, lang); });
    };
    bool names_itself = false;
    for (const HreflangLink& link : head.alternates) {
      const std::string_view lang = TrimBlanks(link.hreflang);
      if (!IsLanguageTag(lang)) {
        problem(kKind, " names '" + std::string(lang) + "', which is not a language tag; left out");
        continue;
      }
      std::optional<std::string> url = resolve(link.href);
      // `as_listed` is given URLs of the site only, and may return a different one, so the site
      // and the length are tested on its result.
      if (url && as_listed && resolve.OnSite(*url)) url = as_listed(std::move(*url));
      if (!url || !resolve.OnSite(*url)) {
        problem(kKind, " names " + (url ? *url : "'" + link.href + "'") + " for " +
                           std::string(lang) + ", which is not on the site; left out");
        continue;
      }
      if (url->size() > kMaxUrlLength) {
        problem(kKind, " names a URL of " + std::to_string(url->size()) + " characters for " +
                           std::string(lang) + " (the protocol allows " +
                           std::to_string(kMaxUrlLength) + "); left out");
        continue;
      }
      std::string comparable = ComparableUrl(*url);
      // The first URL of a language stays. A second that is the same in comparable form is dropped
      // without a word; one that differs is reported.
      if (const auto same = with_language(lang); same != links.alternates.end()) {
        if (links.comparable[static_cast<std::size_t>(same - links.alternates.begin())] !=
            comparable) {
          problem(kKind, " names two URLs for " + std::string(lang) + ": " + same->href + " and " +
                             *url + "; the second is left out");
        }
        continue;
      }
      names_itself = names_itself || comparable == own;
      links.alternates.push_back(HreflangLink{std::string(lang), *url});
      // One for each alternate, at the same index: ClusterIndex is given this vector, and
      // CheckClusters uses its positions to find the alternates.
      links.comparable.push_back(std::move(comparable));
    }
    // Every URL of a cluster lists them all, itself included: which language the page's
    // own link takes, the site settles.
    if (!links.alternates.empty() && !names_itself) {
      // Left for SiteLinkChecks to settle, as the other pages of the cluster may tell the
      // language. The html lang is passed on for that alone, so it is set here and not for the
      // pages that name themselves.
      links.names_itself = false;
      links.html_lang = head.lang;
    }
  }
  if (settings.images) {
    links.decorative_images = head.decorative_images;
    std::unordered_set<std::string> seen;
    std::size_t over = 0;
    for (const std::string& reference : head.images) {
      // A blank reference would resolve to the base URL and list a page as an image.
      if (TrimBlanks(reference).empty()) continue;
      const std::optional<std::string> url = resolve(reference);
      if (!url) continue;  // data: and the like have no URL of their own to list
      if (!OnSiteOrOneOf(resolve, settings.image_hosts, *url)) {
        // Goes into the same set as the images of the site, so an image shown ten times from
        // another host gives one message.
        if (seen.insert(*url).second) {
          problem(LinkProblem::Kind::kImage,
                  " shows " + *url + ", which is on another host (see image_hosts); left out");
        }
        continue;
      }
      if (!seen.insert(*url).second) continue;
      if (url->size() > kMaxUrlLength) {
        problem(LinkProblem::Kind::kImage, " shows an image URL of " + std::to_string(url->size()) +
                                               " characters (the protocol allows " +
                                               std::to_string(kMaxUrlLength) + "); left out");
        continue;
      }
      // Last of the tests, so repeats, foreign hosts and URLs that are too long do not use up the
      // limit. With three images past it, `over` is 3 and the message gives the limit plus 3 as
      // the number shown.
      if (links.images.size() == kMostImagesPerPage) {
        ++over;
        continue;
      }
      links.images.push_back(*url);
    }
    if (over > 0) {
      problem(LinkProblem::Kind::kImage, " shows " + std::to_string(kMostImagesPerPage + over) +
                                             " images; the " + std::to_string(over) + " past " +
                                             std::to_string(kMostImagesPerPage) + " are left out");
    }
  }
  if (settings.videos) {
    AddVideos(
        settings, head, resolve,
        [&](const std::string& text) { problem(LinkProblem::Kind::kVideo, text); }, links);
  }
  return links;
}

void AppendImages(std::string& entry, const PageLinks& links) {
  for (const std::string& image : links.images) {
    entry += "<image:image><image:loc>";
    AppendEscapedUrl(entry, image);
    entry += "</image:loc></image:image>";
  }
}

void AppendAlternate(std::string& entry, std::string_view hreflang, std::string_view href) {
  entry += "<xhtml:link rel=\"alternate\" hreflang=\"";
  AppendEscapedUrl(entry, hreflang);
  entry += "\" href=\"";
  AppendEscapedUrl(entry, href);
  entry += "\"/>";
}

void AppendAlternates(std::string& entry, const std::vector<HreflangLink>& alternates) {
  for (const HreflangLink& link : alternates) AppendAlternate(entry, link.hreflang, link.href);
}

SiteLinkChecks::SiteLinkChecks(const std::string& base)
    : base_(base), comparable_base_(base.empty() ? std::string() : ComparableUrl(base)) {}

std::string SiteLinkChecks::Comparable(std::string_view url) const {
  // ItemUrl escapes all but what ComparableUrl keeps, and a file's name is never a dot
  // segment: past the base only an index page's name changes.
  if (base_.empty() || !url.starts_with(base_) || comparable_base_.empty() ||
      comparable_base_.back() != '/') {
    return ComparableUrl(url);
  }
  std::string_view rest = url.substr(base_.size());
  for (const std::string_view index :
       {std::string_view("index.html"), std::string_view("index.htm")}) {
    // The name must be a whole segment: "docs/index.html" loses it, "docs/myindex.html" does not.
    if (rest.ends_with(index) &&
        (rest.size() == index.size() || rest[rest.size() - index.size() - 1] == '/')) {
      rest.remove_suffix(index.size());
    }
  }
  std::string comparable;
  comparable.reserve(comparable_base_.size() + rest.size());
  comparable += comparable_base_;
  comparable += rest;
  return comparable;
}

void ClusterIndex::Listed(std::string_view comparable) { listed_.insert(Hash(comparable)); }

// Pages are numbered in the order of these calls, and SiteLinkChecks::Page makes one call for each
// cluster it adds, so a number means the same page here and in clusters_.
void ClusterIndex::Page(std::string_view own, const std::vector<std::string>& alternates) {
  Names names{Hash(own), {}};
  names.alternates.reserve(alternates.size());
  for (const std::string& alternate : alternates) names.alternates.push_back(Hash(alternate));
  // Taken before names_ grows, so the size is this page's number. Of two pages with the same URL
  // the first stays in pages_, and Judge looks at its links; the second still has its own entry in
  // names_.
  pages_.emplace(names.own, names_.size());
  names_.push_back(std::move(names));
}

// Whether a page's link is returned. If A names B, B's links are searched for A: found gives
// kWhole, not found kNotNamedBack. A URL that no page with links claimed is kNotNamedBack if the
// sitemap lists it, since it names nobody, and kNotListed otherwise.
ClusterIndex::Link ClusterIndex::Judge(std::size_t page, std::size_t alternate) const {
  const Names& names = names_[page];
  const std::uint64_t named = names.alternates[alternate];
  if (named == names.own) return Link::kItself;
  const auto other = pages_.find(named);
  if (other == pages_.end())
    return listed_.contains(named) ? Link::kNotNamedBack : Link::kNotListed;
  const std::vector<std::uint64_t>& back = names_[other->second].alternates;
  return std::find(back.begin(), back.end(), names.own) != back.end() ? Link::kWhole
                                                                      : Link::kNotNamedBack;
}

void SiteLinkChecks::Listed(std::string_view url) { index_.Listed(Comparable(url)); }

// Takes over the links of one page; `at` is the offset in the sitemap's text where
// InsertAlternates will write them. A page with neither alternates nor images gets no number.
void SiteLinkChecks::Page(const std::string& url, PageLinks links, std::size_t at) {
  if (links.alternates.empty() && links.images.empty()) return;
  const bool names_itself = links.names_itself;
  // kNoText means no lang attribute; an empty one is interned like other texts, and SettleOwnLink
  // gives the two different messages.
  const std::uint32_t html_lang = links.html_lang ? texts_.Intern(*links.html_lang) : kNoText;
  // Links that came without their comparable forms get them here, since ClusterIndex needs one for
  // each alternate.
  if (links.comparable.size() != links.alternates.size()) {
    links.comparable.clear();
    for (const HreflangLink& link : links.alternates) {
      links.comparable.push_back(ComparableUrl(link.href));
    }
  }
  // A page with images alone names no one and no one looks it up by its URL: numbered,
  // as the pages are, without the cost of its comparable form.
  index_.Page(links.alternates.empty() ? std::string()
              : links.own.empty()      ? ComparableUrl(url)
                                       : links.own,
              links.comparable);
  // The offsets are the sizes before this page's links are added, so the cluster must be built
  // ahead of the loops below. With 5 alternates stored and 3 to come, `first` is 5 and `count` 3:
  // the slice 5 to 7.
  Cluster cluster{texts_.Intern(url),
                  at,
                  static_cast<std::uint32_t>(alternates_.size()),
                  static_cast<std::uint32_t>(links.alternates.size()),
                  names_itself,
                  html_lang,
                  kNoText,
                  static_cast<std::uint32_t>(images_.size()),
                  static_cast<std::uint32_t>(links.images.size())};
  for (const std::string& image : links.images) {
    const std::uint32_t id = texts_.Intern(image);
    images_.push_back(id);
    ++shown_[id];  // each page names an image once
  }
  for (const HreflangLink& link : links.alternates) {
    alternates_.push_back(Alternate{texts_.Intern(link.hreflang), texts_.Intern(link.href)});
  }
  clusters_.push_back(cluster);
}

// Gives a page that does not name itself the language for a link to itself, in cluster.own_lang,
// or returns why it gets none. What the other pages call it comes first; the html lang can then
// only veto, and decides alone where no page names it.
std::optional<std::string> SiteLinkChecks::SettleOwnLink(Cluster& cluster,
                                                         const std::vector<std::uint32_t>& given,
                                                         bool disagree) {
  const auto text = [this](std::uint32_t id) { return std::string(texts_.Get(id)); };
  const std::string_view html =
      cluster.html_lang == kNoText ? std::string_view() : TrimBlanks(texts_.Get(cluster.html_lang));
  // Looks at all the page's alternates, kept or not: CheckClusters has not yet judged them when it
  // calls SettleOwnLink.
  const auto taken = [&](std::string_view lang) {
    for (std::size_t i = 0; i < cluster.count; ++i) {
      if (EqualsIgnoringCase(texts_.Get(alternates_[cluster.first + i].hreflang), lang)) {
        return true;
      }
    }
    return false;
  };
  if (disagree) {
    std::string named;
    for (const std::uint32_t lang : given) named += (named.empty() ? "" : ", ") + text(lang);
    return "names no link to itself, and the pages that name it give it different languages (" +
           named + "); none added";
  }
  if (!given.empty()) {
    const std::string lang = text(given.front());
    // Case is ignored but nothing else is: "en" from the cluster against an html lang of "en-GB"
    // adds no link. Without an html lang the cluster's word is enough.
    if (!html.empty() && !EqualsIgnoringCase(html, lang)) {
      return "names no link to itself; its cluster names it for " + lang + ", its html lang is " +
             std::string(html) + "; none added";
    }
    if (taken(lang)) {
      return "names no link to itself, and another URL has the language its cluster gives it, " +
             lang + "; none added";
    }
    cluster.own_lang = given.front();
    return std::nullopt;
  }
  if (cluster.html_lang == kNoText) {
    return std::string("names no link to itself, and has no html lang to give one; none added");
  }
  if (!IsLanguageTag(html)) {
    return "names no link to itself, and its html lang '" + std::string(html) +
           "' is not a language tag; none added";
  }
  if (taken(html)) {
    return "names no link to itself, and another URL has its html lang " + std::string(html) +
           "; none added";
  }
  cluster.own_lang = texts_.Intern(html);
  return std::nullopt;
}

// Works in four passes: find the pages that do not name themselves, collect the languages that
// others give them, settle their own links, then judge the links between pages. Call it once the
// pages and listed URLs are all in, and before InsertAlternates, which reads the `kept` and
// `own_lang` set here.
std::vector<LinkProblem> SiteLinkChecks::CheckClusters() {
  std::vector<LinkProblem> problems;
  // The languages the other pages give each page that names no link to itself.
  std::unordered_map<std::uint64_t, std::size_t> unnamed;  // its URL: its page
  // Keeps the messages in the order of the pages, which iterating over `unnamed` would not.
  std::vector<std::size_t> in_order;
  for (std::size_t page = 0; page < clusters_.size(); ++page) {
    if (!clusters_[page].names_itself && unnamed.emplace(index_.Own(page), page).second) {
      in_order.push_back(page);
    }
  }
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> given;  // distinct, in order
  std::unordered_set<std::size_t> disagree;
  for (std::size_t page = 0; page < clusters_.size() && !unnamed.empty(); ++page) {
    const Cluster& cluster = clusters_[page];
    for (std::size_t i = 0; i < cluster.count; ++i) {
      const auto target = unnamed.find(index_.Named(page, i));
      if (target == unnamed.end() || target->second == page) continue;
      const std::uint32_t lang = alternates_[cluster.first + i].hreflang;
      std::vector<std::uint32_t>& langs = given[target->second];
      // Languages that differ only in case count as one, so "en" and "EN" agree, while "en" from
      // one page and "en-GB" from another make the page one of `disagree`.
      if (std::none_of(langs.begin(), langs.end(), [&](std::uint32_t known) {
            return EqualsIgnoringCase(texts_.Get(known), texts_.Get(lang));
          })) {
        langs.push_back(lang);
      }
      if (langs.size() > 1) disagree.insert(target->second);
    }
  }
  for (const std::size_t page : in_order) {
    static const std::vector<std::uint32_t> kNone;
    const auto langs = given.find(page);
    if (const std::optional<std::string> why =
            SettleOwnLink(clusters_[page], langs == given.end() ? kNone : langs->second,
                          disagree.contains(page))) {
      problems.push_back(
          LinkProblem{LinkProblem::Kind::kHreflang,
                      "hreflang: " + std::string(texts_.Get(clusters_[page].url)) + " " + *why});
    }
  }
  // Judged on what the pages say, and nothing left out before all are: the answer does
  // not depend on the order of the pages.
  for (std::size_t page = 0; page < clusters_.size(); ++page) {
    const Cluster& cluster = clusters_[page];
    for (std::size_t i = 0; i < cluster.count; ++i) {
      Alternate& alternate = alternates_[cluster.first + i];
      const auto named = [&](const char* what) {
        problems.push_back(LinkProblem{LinkProblem::Kind::kHreflang,
                                       "hreflang: " + std::string(texts_.Get(cluster.url)) +
                                           " names " + std::string(texts_.Get(alternate.href)) +
                                           " for " + std::string(texts_.Get(alternate.hreflang)) +
                                           ", which " + what});
      };
      switch (index_.Judge(page, i)) {
        // Reported, but `kept` is left as it is: unlike a link that is not returned, this one is
        // not taken out of the entry.
        case ClusterIndex::Link::kNotListed:
          named("is not in this sitemap");
          break;
        case ClusterIndex::Link::kNotNamedBack:
          alternate.kept = false;
          named("does not name it back; left out");
          break;
        case ClusterIndex::Link::kItself:
        case ClusterIndex::Link::kWhole:
          break;
      }
    }
  }
  return problems;
}

// Marks the images that more than half of `pages` show, such as a logo, so that AlternatesOf skips
// them; below 20 pages it marks none. Of 20 pages, 11 are enough (22 > 20) and 10 are not. The
// count is widened to 64 bits before it is doubled, so it cannot overflow.
std::uint64_t SiteLinkChecks::SettleChrome(std::uint64_t pages) {
  constexpr std::uint64_t kFewestPages = 20;
  std::uint64_t left_out = 0;
  if (pages < kFewestPages) return 0;
  for (const auto& [image, shown] : shown_) {
    if (2 * std::uint64_t{shown} > pages) {
      chrome_.insert(image);
      // Counts showings, not images: a logo on 15 pages adds 15, the number of image elements that
      // the sitemap loses.
      left_out += shown;
    }
  }
  return left_out;
}

// The XML for one page: images, then alternates, then the link to itself that SettleOwnLink
// granted, which uses the page's URL as given to Page and not its comparable form.
std::string SiteLinkChecks::AlternatesOf(std::size_t page) const {
  const Cluster& cluster = clusters_[page];
  std::string written;
  for (std::size_t i = 0; i < cluster.images; ++i) {
    const std::uint32_t image = images_[cluster.first_image + i];
    if (chrome_.contains(image)) continue;
    written += "<image:image><image:loc>";
    AppendEscapedUrl(written, texts_.Get(image));
    written += "</image:loc></image:image>";
  }
  for (std::size_t i = 0; i < cluster.count; ++i) {
    const Alternate& alternate = alternates_[cluster.first + i];
    if (alternate.kept) {
      AppendAlternate(written, texts_.Get(alternate.hreflang), texts_.Get(alternate.href));
    }
  }
  if (cluster.own_lang != kNoText) {
    AppendAlternate(written, texts_.Get(cluster.own_lang), texts_.Get(cluster.url));
  }
  return written;
}

// Writes the stored links into `text` at the offsets given to Page. Those count in the text before
// this call, so they must be in ascending order, and a second call on the same text would miss the
// places.
void SiteLinkChecks::InsertAlternates(std::string& text) const {
  std::vector<std::string> written(clusters_.size());
  std::size_t added = 0;
  for (std::size_t i = 0; i < clusters_.size(); ++i) {
    written[i] = AlternatesOf(i);
    added += written[i].size();
  }
  if (added == 0) return;
  // In place, from the end: each stretch moves once, by what is inserted before it.
  std::size_t end = text.size();
  text.resize(text.size() + added);
  for (std::size_t i = clusters_.size(); i-- > 0;) {
    const std::size_t at = clusters_[i].at;
    // With 10 bytes, inserts of 3 at 4 and 5 at 8: `added` starts at 8, bytes 8-9 move to 16 and
    // the 5 go to 11; then bytes 4-7 move to 7 and the 3 go to 4. Source and target may overlap,
    // hence memmove.
    std::memmove(text.data() + at + added, text.data() + at, end - at);
    added -= written[i].size();
    std::memcpy(text.data() + at + added, written[i].data(), written[i].size());
    end = at;
  }
}

std::optional<std::string> WebPathOfUrl(std::string_view base, std::string_view url) {
  if (!SameSite(base, url)) return std::nullopt;
  std::string_view base_path = base.substr(AuthorityEnd(base));
  std::string_view path = url.substr(AuthorityEnd(url));
  path = path.substr(0, path.find_first_of("?#"));
  if (base_path.empty()) base_path = "/";
  if (path.empty()) path = "/";
  if (!path.starts_with(base_path)) return std::nullopt;
  std::string web_path(1, '/');
  web_path += PercentDecode(path.substr(base_path.size()));
  // Decoded, "%2E%2E" is a ".." that a server would not climb but a path would.
  if (HasDotSegment(web_path) || web_path.find('\0') != std::string::npos) return std::nullopt;
  return web_path;
}

}  // namespace crear

// A page's links on arbitrary bytes: the first line is a reference, the rest a page. The
// short way of resolving a reference gives what the long way gives; the entry's alternates
// keep to the site with good, distinct language tags; its images are absolute, distinct
// and at most the limit; a srcset's largest candidate is one of its words; and an entry's
// comparable URL made from the base's is ComparableUrl's. Its videos and its news are
// elements of their own, with no byte that XML cannot carry.
#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/pages/news_entry.h"
#include "engine/pages/page_head.h"
#include "engine/pages/page_links.h"
#include "engine/pages/srcset.h"
#include "engine/urls/language_tag.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "engine/walk/url_entry.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view input = fuzz::AsText(data, size);
  const std::size_t newline = std::min(input.find('\n'), input.size());
  const std::string_view reference = input.substr(0, newline);
  const std::string_view html = input.substr(std::min(newline + 1, input.size()));

  const std::string page = "https://example.com/docs/page.html";
  for (const std::string& base :
       {page, std::string("http://Example.COM:80/a/b/"), std::string("https://example.com")}) {
    FUZZ_CHECK(LinkResolver(base, page)(reference) == ResolveLink(base, reference));
  }

  SiteSettings settings;
  settings.protocol = Protocol::k09;
  settings.alternates = true;
  settings.images = true;
  settings.videos = true;
  settings.news = true;
  settings.news_publication = "P";
  const PageHead head = ReadPage(html, true);
  const PageLinks links = LinksOf(settings, head, page);
  std::set<std::string> languages;
  for (const HreflangLink& link : links.alternates) {
    FUZZ_CHECK(IsLanguageTag(link.hreflang));
    FUZZ_CHECK(SameSite(link.href, page));
    std::string lower = link.hreflang;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    FUZZ_CHECK(languages.insert(lower).second);
  }
  FUZZ_CHECK(links.images.size() <= kMostImagesPerPage);
  FUZZ_CHECK(std::set<std::string>(links.images.begin(), links.images.end()).size() ==
             links.images.size());
  for (const std::string& image : links.images) FUZZ_CHECK(image.starts_with("http"));

  const auto count = [](std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string_view::npos;
         at += what.size())
      ++n;
    return n;
  };
  const auto xml_safe = [](std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
  };
  FUZZ_CHECK(count(links.videos_xml, "<video:video>") == links.videos);
  FUZZ_CHECK(count(links.videos_xml, "<video:title>") == links.videos);
  FUZZ_CHECK(xml_safe(links.videos_xml));
  NotNews why = NotNews::kNone;
  if (const std::optional<std::string> news = NewsElement(settings, head, 1'800'000'000, &why)) {
    FUZZ_CHECK(why == NotNews::kNone && news->starts_with("<news:news>") && xml_safe(*news));
    FUZZ_CHECK(count(*news, "<") == 12);  // its elements' tags, and no other
  } else {
    FUZZ_CHECK(why != NotNews::kNone);
  }

  if (const std::optional<std::string_view> largest = LargestCandidate(reference)) {
    FUZZ_CHECK(!largest->empty() && reference.find(*largest) != std::string_view::npos);
  }

  // A path as the walk makes them: no segment is "." or "..", which no file is named.
  if (HasDotSegment(reference)) return 0;
  const std::string path = "/" + std::string(reference);
  const std::string base = "https://Example.com:443/site/";
  const std::string url = ItemUrl(base, path);
  FUZZ_CHECK(SiteLinkChecks(ItemUrl(base, "")).Comparable(url) == ComparableUrl(url));
  return 0;
}

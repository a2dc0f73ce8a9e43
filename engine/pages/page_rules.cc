/*
 * Reads a page's head as the settings ask and judges it: PageReadsOf picks what is parsed past the
 * head, PageHeadOf reads the file with that choice, and PageRefusal weighs a head against the
 * page's own URLs. Nothing is kept between calls.
 */
#include "engine/pages/page_rules.h"

#include <algorithm>

#include "engine/urls/url_reference.h"
#include "platform/text.h"

namespace crear {

PageReads PageReadsOf(const SiteSettings& settings) {
  return PageReads{.media = settings.images || settings.videos, .digest = settings.DigestsPages()};
}

PageHead PageHeadOf(const SiteSettings& settings, FileSystem& fs, const std::string& sFile) {
  return ReadPage(
      fs.OpenForReading(sFile)->ReadUpTo(settings.ReadsBodies() ? kPageBodyLimit : kPageHeadLimit),
      PageReadsOf(settings));
}

bool TakesFolderUrl(FileSystem& fs, const std::vector<std::string>& index_names,
                    const std::string& sFile) {
  // Without a slash, npos + 1 wraps to 0, so the whole path is the name.
  const std::size_t slash = sFile.rfind('/');
  const std::string_view name = std::string_view(sFile).substr(slash + 1);
  // Order decides: given index.html, then index.php, "/blog/index.php" loses once
  // "/blog/index.html" exists.
  for (const std::string& index : index_names) {
    if (index == name) return true;
    if (fs.Exists(sFile.substr(0, slash + 1) + index)) return false;
  }
  return false;
}

bool IsHtmlPage(std::string_view web_path) {
  const std::size_t dot = web_path.rfind('.');
  if (dot == std::string_view::npos) return false;
  // A dot in a folder's name does no harm: "/v1.2/about" gives "2/about", which matches nothing.
  const std::string_view extension = web_path.substr(dot + 1);
  return EqualsIgnoringCase(extension, "html") || EqualsIgnoringCase(extension, "htm") ||
         EqualsIgnoringCase(extension, "xhtml");
}

Refusal PageRefusal(const SiteSettings& settings, const PageHead& head, const std::string& page_url,
                    const std::string& file_url) {
  // The page's base may itself be relative, so it is resolved first.
  const std::string base = head.base ? ResolveReference(page_url, *head.base) : page_url;
  const std::string own = ComparableUrl(page_url);
  const std::string own_file = file_url.empty() ? own : ComparableUrl(file_url);
  const auto is_elsewhere = [&](const std::string& reference) {
    const std::string named = ComparableUrl(ResolveReference(base, reference));
    return named != own && named != own_file;
  };
  // The first rule that applies is the one reported: a page with both a redirect and noindex gives
  // kRedirect.
  if (settings.redirects == RedirectRule::kAny && head.refresh_url && !head.refresh_url->empty() &&
      is_elsewhere(*head.refresh_url)) {
    return Refusal::kRedirect;
  }
  if (settings.robots && head.noindex) return Refusal::kNoindex;
  if (settings.canonical && head.canonical && is_elsewhere(*head.canonical)) {
    return Refusal::kCanonical;
  }
  return Refusal::kNone;
}

}  // namespace crear

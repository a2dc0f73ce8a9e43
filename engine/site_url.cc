#include "engine/site_url.h"

#include "engine/url_entry.h"
#include "engine/url_reference.h"
#include "platform/text.h"

namespace crear {

std::string SiteUrlPartProblem(std::string_view url) {
  const std::size_t colon = url.find("://");
  const std::size_t start = colon == std::string_view::npos ? 0 : colon + 3;
  const std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  // Every URL of the sitemap would publish it.
  if (authority.find('@') != std::string_view::npos) return "holds a user name or password";
  // Each item's path would be joined after it.
  if (url.find('?') != std::string_view::npos) return "holds a query (\"?\")";
  if (url.find('#') != std::string_view::npos) return "holds a fragment (\"#\")";
  return {};
}

std::string SiteUrlProblem(std::string_view url) {
  url = TrimBlanks(url);
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return "holds a blank or a control character";
  }
  const std::size_t colon = url.find("://");
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" && scheme != "https") return "is not an absolute http or https URL";
  if (std::string problem = SiteUrlPartProblem(url); !problem.empty()) return problem;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string_view host = authority;
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty() || host == "[]") return "has no host";
  return {};
}

bool SameSite(std::string_view a, std::string_view b) {
  const std::string first = ComparableUrl(a);
  const std::string second = ComparableUrl(b);
  const std::size_t end = AuthorityEnd(first);
  return end != 0 && end == AuthorityEnd(second) && first.compare(0, end, second, 0, end) == 0;
}

}  // namespace crear

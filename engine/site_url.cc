/*
 * Checks the base URL of a site and decides whether two URLs belong to the same one, treating an
 * international host name and its ASCII form as equal. The problem checks return the end of a
 * sentence for the caller to complete, or an empty string when nothing is wrong. Host conversion
 * goes through libidn2 and leaves the rest of the URL as it was. Nothing is kept between calls.
 */
#include "engine/site_url.h"

#include <idn2.h>

#include <algorithm>

#include "engine/url_reference.h"
#include "platform/text.h"

namespace crear {
namespace {

// Where the host of the absolute URL `url` lies: [begin, end).
std::pair<std::size_t, std::size_t> HostSpan(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return {0, 0};
  const std::size_t start = colon + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::size_t host = start;
  if (const std::size_t at = url.rfind('@', end); at != std::string_view::npos && at >= start) {
    host = at + 1;
  }
  if (host < end && url[host] == '[') return {host, host};  // an IP literal: no name
  const std::size_t port = url.find(':', host);
  // A colon at or past `end` belongs to the path, not to a port.
  return {host, port != std::string_view::npos && port < end ? port : end};
}

}  // namespace

std::optional<std::string> WithAsciiHost(std::string_view url) {
  const auto [begin, end] = HostSpan(url);
  const std::string_view host = url.substr(begin, end - begin);
  const bool ascii = std::all_of(host.begin(), host.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // An empty span, from a URL without "://" or with an IP literal, counts as ASCII too, so such a
  // URL comes back unchanged.
  if (ascii) return std::string(url);
  // A blank, a control or a NUL is in no host name (and a NUL would cut libidn2's text).
  if (std::any_of(host.begin(), host.end(), IsSpaceOrControl)) return std::nullopt;
  char* converted = nullptr;
  const std::string name(host);
  if (idn2_to_ascii_8z(name.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) !=
      IDN2_OK) {
    return std::nullopt;
  }
  std::string out(url.substr(0, begin));
  out += converted;
  // libidn2 allocated the text, so its own function must release it, after the copy.
  idn2_free(converted);
  out += url.substr(end);
  return out;
}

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
  if (std::any_of(url.begin(), url.end(), IsSpaceOrControl)) {
    return "holds a blank or a control character";
  }
  const std::size_t colon = url.find("://");
  // Without "://" the scheme is empty and fails the test below, so `colon` is a real position from
  // there on.
  const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    return "is not an absolute http or https URL";
  }
  if (std::string problem = SiteUrlPartProblem(url); !problem.empty()) return problem;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // The colons inside an IP literal are not a port's; an unclosed "[" gives an empty host,
    // reported below.
    host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty() || host == "[]") return "has no host";
  if (!WithAsciiHost(url)) return "has a host with no ASCII form (IDNA)";
  return {};
}

std::string SiteOf(std::string_view url) {
  // Hosts compare in their ASCII form: "café.cat" is "xn--caf-dma.cat".
  const std::string_view site = url.substr(0, AuthorityEnd(url));
  std::string comparable = ComparableUrl(WithAsciiHost(site).value_or(std::string(site)));
  // Measured again, since the conversion can change the host's length.
  comparable.resize(AuthorityEnd(comparable));
  return comparable;
}

bool SameSite(std::string_view a, std::string_view b) {
  const std::string first = SiteOf(a);
  // Two URLs that both yield no site are not the same site.
  return !first.empty() && first == SiteOf(b);
}

}  // namespace crear

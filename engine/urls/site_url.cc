#include "engine/urls/site_url.h"

#include <idn2.h>

#include <algorithm>

#include "engine/urls/url_reference.h"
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
  return {host, port != std::string_view::npos && port < end ? port : end};
}

// Whether a host name may hold the ASCII byte `c`: RFC 3986's reg-name, without the
// escapes (decoded before this is asked).
bool HostMayHold(char c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `host` in its ASCII form (IDNA2008, UTS 46 processing, as browsers map it), or none with
// IDNA's reason in `why`.
std::optional<std::string> IdnaToAscii(const std::string& host, std::string* why) {
  char* converted = nullptr;
  const int status =
      idn2_to_ascii_8z(host.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (status != IDN2_OK) {
    *why = idn2_strerror(status);
    return std::nullopt;
  }
  std::string ascii(converted);
  idn2_free(converted);
  return ascii;
}

// The first ASCII byte of `host` that no host may hold, named, or empty.
std::string ForbiddenByteProblem(std::string_view host) {
  for (const char c : host) {
    if (static_cast<unsigned char>(c) < 0x80 && !HostMayHold(c)) {
      return "has a host holding " + ByteName(static_cast<unsigned char>(c)) +
             ", which no host may hold";
    }
  }
  return {};
}

// What is wrong with the name `host` in its ASCII form, or empty.
std::string AsciiNameProblem(std::string_view host) {
  if (std::string problem = ForbiddenByteProblem(host); !problem.empty()) return problem;
  std::string_view labels = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
  if (labels.size() > 253) {
    return "has a host of " + std::to_string(labels.size()) + " characters; at most 253";
  }
  for (std::size_t at = 0; at <= labels.size();) {
    const std::size_t dot = std::min(labels.find('.', at), labels.size());
    const std::string_view label = labels.substr(at, dot - at);
    if (label.empty()) return "has an empty label in its host";
    if (label.size() > 63) {
      return "has a host label of " + std::to_string(label.size()) + " characters; at most 63";
    }
    // An A-label must be the punycode of a name IDNA takes.
    std::string why;
    if (label.size() >= 4 && EqualsIgnoringCase(label.substr(0, 4), "xn--") &&
        !IdnaToAscii(std::string(label), &why)) {
      return "has a host label '" + std::string(label) + "' that IDNA refuses (" + why + ")";
    }
    at = dot + 1;
  }
  return {};
}

}  // namespace

std::string AuthorityProblem(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return "is not an absolute URL";
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "has an IP literal with no closing ']'";
    const std::string_view literal = host.substr(1, close - 1);
    if (literal.empty() ||
        literal.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return "has an IP literal '" + std::string(host.substr(0, close + 1)) +
             "' that is not an IPv6 address";
    }
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return "has something after its IP literal";
    has_port = !rest.empty();
    port = rest.substr(std::min<std::size_t>(1, rest.size()));
    host = {};
  } else if (const std::size_t port_colon = host.find(':'); port_colon != std::string_view::npos) {
    has_port = true;
    port = host.substr(port_colon + 1);
    host = host.substr(0, port_colon);
    if (host.empty()) return "has no host";
  } else if (host.empty()) {
    return "has no host";
  }
  if (has_port && !port.empty()) {
    if (port.find_first_not_of("0123456789") != std::string_view::npos) {
      return "has a port '" + std::string(port) + "' that is not a number";
    }
    const std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    if (digits.empty() || digits.size() > 5 || std::stoul(std::string(digits)) > 65535) {
      return "has port " + std::string(port) + ", outside 1 to 65535";
    }
  }
  if (host.empty()) return {};  // an IP literal
  // Browsers decode a host's escapes before they read it.
  const std::string decoded = PercentDecode(host);
  if (IsAscii(decoded)) return AsciiNameProblem(decoded);
  // Before IDNA, which would cut its text at a NUL.
  if (std::string problem = ForbiddenByteProblem(decoded); !problem.empty()) return problem;
  std::string why;
  const std::optional<std::string> ascii = IdnaToAscii(decoded, &why);
  return ascii ? AsciiNameProblem(*ascii) : "has a host with no ASCII form (IDNA: " + why + ")";
}

std::optional<std::string> WithAsciiHost(std::string_view url) {
  const auto [begin, end] = HostSpan(url);
  const std::string_view host = url.substr(begin, end - begin);
  if (IsAscii(host)) return std::string(url);
  // A blank, a control or a NUL is in no host name (and a NUL would cut libidn2's text).
  if (std::any_of(host.begin(), host.end(), IsSpaceOrControl)) return std::nullopt;
  std::string why;
  const std::optional<std::string> ascii = IdnaToAscii(std::string(host), &why);
  // UTS 46 maps some letters to bytes no host holds (U+00A0 to a blank).
  if (!ascii || !std::all_of(ascii->begin(), ascii->end(), HostMayHold)) return std::nullopt;
  std::string out(url.substr(0, begin));
  out += *ascii;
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
  const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    return "is not an absolute http or https URL";
  }
  if (std::string problem = SiteUrlPartProblem(url); !problem.empty()) return problem;
  return AuthorityProblem(url);
}

std::string QuotedUnlessSecret(std::string_view url, std::string_view problem) {
  if (url.find('@') != std::string_view::npos) return std::string(problem);
  std::string quoted = "'";
  quoted.append(url).append("' ").append(problem);
  return quoted;
}

std::string_view HostOf(std::string_view url) {
  const std::size_t start = url.find("://") + 3;
  std::string_view authority = url.substr(start, AuthorityEnd(url) - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

std::string SiteOf(std::string_view url) {
  // Hosts compare in their ASCII form: "café.cat" is "xn--caf-dma.cat".
  const std::string_view site = url.substr(0, AuthorityEnd(url));
  std::string comparable = ComparableUrl(WithAsciiHost(site).value_or(std::string(site)));
  comparable.resize(AuthorityEnd(comparable));
  return comparable;
}

bool SameSite(std::string_view a, std::string_view b) {
  const std::string first = SiteOf(a);
  return !first.empty() && first == SiteOf(b);
}

}  // namespace crear

// The URL a site is served at, as the operator gives it ("Servidor Web", --output-url):
// what makes one fit to start every URL of a sitemap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crear {

// Empty when `url` (trimmed of blanks) is an absolute http or https URL with a host and
// nothing a sitemap must not carry; else what is wrong with it, without repeating the URL
// (it may hold a password). Refused: a blank or control character, another scheme, a user
// name or password ("user:secret@"), a query ("?") or a fragment ("#"), and whatever
// AuthorityProblem refuses.
std::string SiteUrlProblem(std::string_view url);

// Empty when the authority of the absolute `url` names a host that browsers and crawlers
// can reach: a name, an IPv4 address or an IP literal ("[::1]"), and a port from 1 to 65535
// or none (an empty one counts as none). Else what is wrong, naming the part: no host; an
// empty label ("a..b", ".cat"; one final dot is the root, and allowed); a label over 63
// bytes or a name over 253; a byte that no host may hold ("\\", "%", a blank, ...); a label
// that IDNA refuses ("xn--" that is not punycode, a name beyond ASCII with no ASCII form).
std::string AuthorityProblem(std::string_view url);

// The part of those checks that holds for any text a server field takes: empty unless
// `url` holds a user name or password, a query or a fragment.
std::string SiteUrlPartProblem(std::string_view url);

// `url` (absolute) with its host in the ASCII form browsers give it (UTS 46 processing of
// IDNA2008, with libidn2): "http://www.café.cat/" becomes "http://www.xn--caf-dma.cat/".
// A host that is ASCII already is left as typed. None where the host has no such form, or
// where that form holds a byte that no host may (U+00A0 maps to a blank).
std::optional<std::string> WithAsciiHost(std::string_view url);

// The scheme and authority of the absolute `url` in the form two URLs of one site share:
// the host in ASCII, scheme and host in lower case, no default port ("https://xn--caf-dma.cat").
std::string SiteOf(std::string_view url);

// Whether two absolute URLs name the same site: the same scheme and host, case ignored,
// and the same port, a default one counting as none.
bool SameSite(std::string_view a, std::string_view b);

// "'URL' PROBLEM" for a message, or "PROBLEM" alone where `url` holds an "@": the user
// information before it may be a password, which is never printed.
std::string QuotedUnlessSecret(std::string_view url, std::string_view problem);

// The host of the absolute URL `url`, as written, without user information and port.
std::string_view HostOf(std::string_view url);

}  // namespace crear

// URLs as pages refer to them: their parts, references resolved against a page's URL
// (RFC 3986), and the forms in which two URLs are compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace crear {

// Where the scheme and authority of `url` end ("http://[::1]:8080/a" gives 17); 0 when it
// does not start with "scheme://".
std::size_t AuthorityEnd(std::string_view url);

// The scheme and authority `origin` ("http://x.cat:") without a port colon that no digit
// follows, which names no port ("http://x.cat").
std::string_view WithoutEmptyPort(std::string_view origin);

// The path part of an absolute URL, from the "/" after its authority ("/" when it has
// none).
std::string_view UrlPath(std::string_view url);

// `text` with every "%XX" of an unreserved character decoded and the others in upper case,
// and every byte that a URL cannot hold as it is (past ASCII, a control, a blank, a lone
// "%") percent-encoded; the rest as it was. Two spellings of one URL become one.
std::string NormalisePercentEncoding(std::string_view text);

// The absolute URL that `reference` (an href as written, with HTML's stray white space)
// names when read in the document at the absolute URL `base` (RFC 3986, section 5.2).
std::string ResolveReference(std::string_view base, std::string_view reference);

// `url` in the form two URLs of one page share: scheme and host in lower case, no default
// port, no dot segments, one percent-encoding, no fragment, and a folder's index page
// ("/blog/index.html", "/blog/index.htm") written as the folder ("/blog/").
std::string ComparableUrl(std::string_view url);

// Whether one of the "/"-separated segments of `path` is "." or "..".
bool HasDotSegment(std::string_view path);

}  // namespace crear

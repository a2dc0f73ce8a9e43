/*
 * Takes URL references apart, resolves them against a base and brings URLs to a form that can be
 * compared as text. Split cuts a text into parts and Join writes them back; ResolveReference and
 * ComparableUrl do their work between those two, with RemoveDotSegments cleaning paths on the way.
 * The functions after them work on the text in place, without a copy, so a view that they cut from
 * the argument is valid only as long as the caller's text.
 */
#include "engine/urls/url_reference.h"

#include <algorithm>
#include <optional>

#include "platform/text.h"

namespace crear {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The five parts of a URI reference (RFC 3986, section 3); an absent part is none, which
// differs from an empty one ("a?" has an empty query).
struct Parts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The order of the cuts matters. The fragment goes first because a "?" after "#" belongs to it:
// "a#b?c" has the fragment "b?c" and no query. The scheme is looked for once both are gone, so a
// colon inside them plays no part.
Parts Split(std::string_view text) {
  Parts parts;
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t mark = text.find('?'); mark != std::string_view::npos) {
    parts.query = std::string(text.substr(mark + 1));
    text = text.substr(0, mark);
  }
  if (const std::size_t colon = SchemeLength(text); colon != 0) {
    parts.scheme = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    // Only "/" can end the authority here, as any "?" or "#" has been cut off already.
    const std::size_t end = text.find('/', 2);
    parts.authority = std::string(text.substr(2, end == std::string_view::npos ? end : end - 2));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  parts.path = std::string(text);
  return parts;
}

// `path` with every "%2E" written as the "." it stands for: normalised (RFC 3986, section
// 6.2.2.2), "%2e%2e" is a dot segment like "..", as browsers read it.
std::string WithDotsDecoded(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' &&
        (path[i + 2] | 0x20) == 'e') {
      out += '.';
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
  // `input` is a view into this string, which therefore has to live until the loop ends.
  const std::string decoded = WithDotsDecoded(path);
  std::string_view input = decoded;
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // Drops the last segment written, with its slash: for "/a/b/../c" the output goes from
      // "/a/b" back to "/a" and the input becomes "/c", giving "/a/c". With nothing left to drop
      // the output stays empty, so "/../a" is "/a".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // A segment moves together with the slash before it, so the search starts past that slash.
      // Starting on it would find it again, move nothing and never end the loop.
      const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      output += input.substr(0, next);
      input = next == std::string_view::npos ? std::string_view() : input.substr(next);
    }
  }
  return output;
}

std::string Join(const Parts& parts) {
  std::string url;
  if (parts.scheme) url.append(*parts.scheme).append(":");
  if (parts.authority) url.append("//").append(*parts.authority);
  url += parts.path;
  // A part that is present but empty still gets its mark, so the "?" of "a?" survives Split and
  // Join.
  if (parts.query) url.append("?").append(*parts.query);
  if (parts.fragment) url.append("#").append(*parts.fragment);
  return url;
}

// HTML drops the white space around a URL and the tabs and line breaks inside it.
std::string WithoutStrayWhiteSpace(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\r\f");
  if (start == std::string_view::npos) return {};
  text = text.substr(start, text.find_last_not_of(" \t\n\r\f") - start + 1);
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::string NormalisePercentEncoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsPercentEscapeAt(text, i)) {
      const auto decoded =
          static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // "%7e" is 7 * 16 + 14 = 126, an unreserved "~", and is written plainly. "%2f" decodes to
      // "/", which would split a segment in two, so it stays an escape.
      if (IsUnreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        AppendPercentEscape(out, decoded);
      }
      i += 2;
    } else if (c == '%' || c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' ||
               c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}') {
      // A "%" that gets here starts no valid escape and becomes "%25".
      AppendPercentEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ResolveReference(std::string_view base_url, std::string_view reference) {
  const Parts base = Split(base_url);
  const Parts ref = Split(WithoutStrayWhiteSpace(reference));
  Parts target;
  // The base's fragment is never inherited; only the reference's own counts.
  target.fragment = ref.fragment;
  if (ref.scheme) {
    target = ref;
    target.path = RemoveDotSegments(ref.path);
    return Join(target);
  }
  target.scheme = base.scheme;
  if (ref.authority) {
    target.authority = ref.authority;
    target.path = RemoveDotSegments(ref.path);
    target.query = ref.query;
    return Join(target);
  }
  target.authority = base.authority;
  // "", "?q" and "#top" all stay on the base's document, its path taken as it is. The base's query
  // is kept unless the reference has one, even an empty one.
  if (ref.path.empty()) {
    target.path = base.path;
    target.query = ref.query ? ref.query : base.query;
    return Join(target);
  }
  if (ref.path.front() == '/') {
    target.path = RemoveDotSegments(ref.path);
  } else if (base.authority && base.path.empty()) {
    std::string rooted = "/";
    rooted += ref.path;
    target.path = RemoveDotSegments(rooted);
  } else {
    const std::size_t slash = base.path.rfind('/');
    // The reference replaces what follows the base's last slash: "../c" against "/a/b/d" merges to
    // "/a/b/../c", which becomes "/a/c".
    std::string merged = slash == std::string::npos ? "" : base.path.substr(0, slash + 1);
    merged += ref.path;
    target.path = RemoveDotSegments(merged);
  }
  target.query = ref.query;
  return Join(target);
}

std::string ComparableUrl(std::string_view url) {
  Parts parts = Split(WithoutStrayWhiteSpace(url));
  parts.fragment.reset();
  if (parts.scheme) {
    for (char& c : *parts.scheme) c = AsciiLower(c);
  }
  if (parts.authority) {
    std::string& authority = *parts.authority;
    // Lower-casing starts after the last "@", because user information is case-sensitive.
    const std::size_t at = authority.rfind('@');
    const std::size_t host = at == std::string::npos ? 0 : at + 1;
    for (std::size_t i = host; i < authority.size(); ++i) authority[i] = AsciiLower(authority[i]);
    // Relies on the scheme being in lower case by now. With another scheme, or none, no port
    // counts as the default.
    const std::string_view default_port = parts.scheme == "https"  ? ":443"
                                          : parts.scheme == "http" ? ":80"
                                                                   : "";
    if (!default_port.empty() && authority.ends_with(default_port)) {
      authority.erase(authority.size() - default_port.size());
    } else if (authority.ends_with(':')) {
      authority.pop_back();
    }
    if (parts.path.empty()) parts.path.push_back('/');
  }
  // RemoveDotSegments decodes "%2E" itself, so "/a/%2e%2e/b" is already "/b" before the other
  // escapes are normalised.
  parts.path = NormalisePercentEncoding(RemoveDotSegments(parts.path));
  for (std::string_view index : {"/index.html", "/index.htm"}) {
    // Keeps the slash: "/docs/index.html" has 16 characters and the suffix 11, so erasing from 16
    // - 11 + 1 = 6 leaves "/docs/". It runs after normalisation so that an escaped letter in the
    // name does not hide it.
    if (parts.path.ends_with(index)) parts.path.erase(parts.path.size() - index.size() + 1);
  }
  if (parts.query) *parts.query = NormalisePercentEncoding(*parts.query);
  return Join(parts);
}

std::size_t AuthorityEnd(std::string_view url) {
  const std::size_t colon = SchemeLength(url);
  // 0 stands for no scheme followed by "//", as in "a/b" or "mailto:x"; UrlPath then takes the
  // whole text as the path.
  if (colon == 0 || url.compare(colon, 3, "://") != 0) return 0;
  const std::size_t end = url.find_first_of("/?#", colon + 3);
  return end == std::string_view::npos ? url.size() : end;
}

std::string_view WithoutEmptyPort(std::string_view origin) {
  // "http://:" has no host to drop it from; "[::1]:" has its literal before it.
  if (origin.ends_with(':') && !origin.ends_with("//:") && !origin.ends_with("@:")) {
    origin.remove_suffix(1);
  }
  return origin;
}

std::string_view UrlPath(std::string_view url) {
  // Runs to the end of the text, so a query or fragment comes along.
  const std::string_view path = url.substr(AuthorityEnd(url));
  return path.empty() ? std::string_view("/") : path;
}

bool HasDotSegment(std::string_view path) {
  // `at` may equal path.size(), where the last segment is empty; the step past it ends the loop.
  // Only a whole segment counts, so "/a..b" has none.
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view segment = path.substr(at, end - at);
    if (segment == "." || segment == "..") return true;
    at = end + 1;
  }
  return false;
}

}  // namespace crear

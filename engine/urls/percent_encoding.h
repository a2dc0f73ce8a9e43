// Percent-encoding of URLs (RFC 3986) as a sitemap writes them.
#pragma once

#include <string>
#include <string_view>

namespace crear {

enum class KeepEscapes { kNo, kYes };

// RFC 3986 escaping of the URL's bytes: unreserved and sub-delimiter characters, ":", "@"
// and "/" stay, and with KeepEscapes::kYes so does a valid "%XX"; every other byte becomes
// "%XX" (upper case).
std::string PercentEncode(std::string_view sURL, KeepEscapes keep = KeepEscapes::kYes);

// Appends `text` percent-encoded, as PercentEncode says.
void AppendPercentEncoded(std::string& out, std::string_view text, KeepEscapes keep);

// The scheme and authority as typed: every character that RFC 3986 allows there stays
// ("[", "]" and "%" too); only bytes that no authority may hold (a blank, a control
// character, a byte past ASCII) are escaped, so that the URL stays plain ASCII.
std::string EncodeAuthority(std::string_view authority);

}  // namespace crear

/*
 * Percent-encodes URL text byte by byte against one table built at compile time. PercentEncode
 * wraps AppendPercentEncoded, while EncodeAuthority has a loop of its own that lets a few more
 * characters through.
 */
#include "engine/urls/percent_encoding.h"

#include <array>

#include "platform/text.h"

namespace crear {
namespace {

// Letters, digits, the unreserved marks and sub-delimiters, ":", "@" and "/".
constexpr std::array<bool, 256> kKeptInUrl = [] {
  std::array<bool, 256> kept{};
  for (int c = 'A'; c <= 'Z'; ++c) kept[c] = kept[c - 'A' + 'a'] = true;
  for (int c = '0'; c <= '9'; ++c) kept[c] = true;
  for (char c : std::string_view("-._~!$&'()*+,;=:@/")) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

bool KeptInUrl(unsigned char c) { return kKeptInUrl[c]; }

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view text, KeepEscapes keep) {
  std::size_t kept_from = 0;  // start of the run of kept characters not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the "%" needs this test: the two hex digits after it are in the table and pass on their
    // own turns.
    const bool kept_escape = keep == KeepEscapes::kYes && IsPercentEscapeAt(text, i);
    if (KeptInUrl(c) || kept_escape) continue;
    out.append(text, kept_from, i - kept_from);
    AppendPercentEscape(out, c);
    kept_from = i + 1;
  }
  // When the last byte was escaped, kept_from equals text.size() and this appends nothing.
  out.append(text, kept_from);
}

std::string EncodeAuthority(std::string_view authority) {
  std::string out;
  for (char ch : authority) {
    const auto c = static_cast<unsigned char>(ch);
    // A "%" stays here whether or not two hex digits follow it.
    if (KeptInUrl(c) || c == '[' || c == ']' || c == '%') {
      out += ch;
    } else {
      AppendPercentEscape(out, c);
    }
  }
  return out;
}

std::string PercentEncode(std::string_view sURL, KeepEscapes keep) {
  std::string out;
  out.reserve(sURL.size() + 16);
  AppendPercentEncoded(out, sURL, keep);
  return out;
}

}  // namespace crear

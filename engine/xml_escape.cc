/*
 * Escapes in one pass, copying each stretch between special characters whole; an "&amp;" already
 * in the input becomes "&amp;amp;".
 */
#include "engine/xml_escape.h"

#include <array>

namespace crear {

void AppendEscapedUrl(std::string& out, std::string_view url) {
  // One look at a table a byte: find_first_of would search its set for every byte.
  static constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (char c : std::string_view("&'\"<>")) special[static_cast<unsigned char>(c)] = true;
    return special;
  }();
  std::size_t kept_from = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    // For "a&b" this appends "a" at i = 1; kept_from then becomes 2.
    out.append(url, kept_from, i - kept_from);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += "&lt;";
    }
    kept_from = i + 1;
  }
  // Where the text ends in a special character, kept_from equals its size and this adds nothing.
  out.append(url, kept_from);
}

std::string EscapeURL(std::string_view sURL) {
  std::string out;
  out.reserve(sURL.size() + 16);
  AppendEscapedUrl(out, sURL);
  return out;
}

}  // namespace crear

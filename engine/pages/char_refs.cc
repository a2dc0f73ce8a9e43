#include "engine/pages/char_refs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "platform/text.h"

namespace crear {
namespace {

struct NamedRef {
  std::string_view name;  // with its ";", or without for the legacy ones
  std::string_view text;
};

constexpr NamedRef kNamedRefs[] = {
#include "engine/pages/char_refs_table.inc"
};

// The longest name has 32 letters and digits.
constexpr std::size_t kLongestName = 32;

const NamedRef* FindNamed(std::string_view name) {
  const auto* end = std::end(kNamedRefs);
  const auto* found = std::lower_bound(
      std::begin(kNamedRefs), end, name,
      [](const NamedRef& ref, std::string_view wanted) { return ref.name < wanted; });
  return found != end && found->name == name ? found : nullptr;
}

// What a numeric reference to 0x80 to 0x9F stands for: the windows-1252 character that pages
// meant; 0 where the code point stays.
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::size_t DecodeNumeric(std::string_view after, std::string& out) {
  // after[0] is '#'.
  std::size_t at = 1;
  const bool hex = at < after.size() && (after[at] == 'x' || after[at] == 'X');
  if (hex) ++at;
  const std::size_t digits_start = at;
  // As the parser reads the digits: into 32 bits, wrapping, so that an absurd reference
  // stands for what it stands for there.
  std::uint32_t value = 0;
  while (at < after.size() && (hex ? IsHexDigit(after[at]) : IsDigit(after[at]))) {
    value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(HexValue(after[at]));
    ++at;
  }
  if (at == digits_start) return 0;
  if (at < after.size() && after[at] == ';') ++at;
  if (static_cast<std::int32_t>(value) < 0) {
    out += static_cast<char>(value & 0xFF);  // the parser's one byte for a negative code
    return at;
  }
  char32_t code = value;
  if (code > 0x10FFFF || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
    code = 0xFFFD;
  } else if (code >= 0x80 && code <= 0x9F && kWindows1252[code - 0x80] != 0) {
    code = kWindows1252[code - 0x80];
  }
  AppendUtf8(out, code);
  return at;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t DecodeCharRef(std::string_view after, CharRefContext context, std::string& out) {
  if (after.empty()) return 0;
  const char first = after[0];
  if (IsAsciiSpace(first) || first == '<' || first == '&' ||
      (context.allowed != '\0' && first == context.allowed)) {
    return 0;
  }
  if (first == '#') return DecodeNumeric(after, out);
  // The longest name that the text begins with: the whole run of letters and digits with
  // its ";", else the longest legacy name (those without one) that it begins with.
  std::size_t run = 0;
  while (run < after.size() && run < kLongestName + 1 && IsAlnum(after[run])) ++run;
  if (run == 0) return 0;
  if (run < after.size() && after[run] == ';') {
    if (const NamedRef* ref = FindNamed(after.substr(0, run + 1))) {
      out += ref->text;
      return run + 1;
    }
  }
  for (std::size_t length = std::min(run, kLongestName); length > 0; --length) {
    const NamedRef* ref = FindNamed(after.substr(0, length));
    if (ref == nullptr) continue;
    if (context.in_attribute && length < after.size() &&
        (IsAlnum(after[length]) || after[length] == '=')) {
      return 0;  // "&copy=1" in a URL is the text written
    }
    out += ref->text;
    return length;
  }
  return 0;
}

}  // namespace crear

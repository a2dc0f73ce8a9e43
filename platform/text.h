// Small text helpers shared by the engine and the window. A blank is the space character
// alone: tabs and other white space are text like any other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace crear {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal with ASCII letters compared case ignored; other bytes,
// letters beyond ASCII among them, must be equal.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Where `what` first stands in `text` from `from` on, ASCII letters compared case ignored;
// npos for nowhere.
inline std::size_t FindIgnoringCase(std::string_view text, std::string_view what,
                                    std::size_t from = 0) {
  for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
    if (EqualsIgnoringCase(text.substr(at, what.size()), what)) return at;
  }
  return std::string_view::npos;
}

// True when `text` is empty or made only of blanks.
inline bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// Whether `c` is a space or an ASCII control character (NUL and DEL among them): a byte no
// URL may hold as it is.
inline bool IsSpaceOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// `text` without the blanks at its two ends.
inline std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// HTML's white space: space, tab, line feed, carriage return, form feed.
inline bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// `text` without HTML's white space at its two ends.
inline std::string_view TrimAsciiSpace(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Whether `c` is an ASCII letter, either case; a decimal digit; either.
inline bool IsAsciiLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }

// "1 item", "2 items": `count` with the word that agrees with it.
inline std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Whether every character of `text` passes `test`.
template <typename Test>
bool All(std::string_view text, Test test) {
  return std::all_of(text.begin(), text.end(), test);
}

inline bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The value of the hex digit `c`.
inline int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Appends the two hex digits of `byte`, upper case unless asked.
inline void AppendHexByte(std::string& out, unsigned char byte, bool upper = true) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// `byte` as a message names it: "'a'" where it prints, else "byte 0x0A".
inline std::string ByteName(unsigned char byte) {
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  std::string name = "byte 0x";
  AppendHexByte(name, byte);
  return name;
}

// Appends "%XX" (upper case) for `byte`.
inline void AppendPercentEscape(std::string& out, unsigned char byte) {
  out += '%';
  AppendHexByte(out, byte);
}

// Whether a valid "%XX" starts at `at`.
inline bool IsPercentEscapeAt(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && IsHexDigit(text[at + 1]) &&
         IsHexDigit(text[at + 2]);
}

// `text` with every valid "%XX" decoded; anything else as it is.
inline std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsPercentEscapeAt(text, i)) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where the "scheme:" of `text` ends (the ":"), when it starts with one: letters first,
// then letters, digits, "+", "-" and "." (RFC 3986, section 3.1); none otherwise.
inline std::size_t SchemeLength(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return 0;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return 0;
    }
  }
  return colon;
}

// `base` and `name`, both trimmed of blanks, with exactly one `separator` between them: one
// is added unless `base` ends in it, and one leading `separator` of `name` is dropped (that
// test is made before trimming, so " /a" keeps its "/").
inline std::string JoinWithOneSeparator(std::string_view base, std::string_view name,
                                        char separator) {
  std::string joined(TrimBlanks(base));
  if (joined.empty() || joined.back() != separator) joined += separator;
  if (!name.empty() && name.front() == separator) name.remove_prefix(1);
  joined += TrimBlanks(name);
  return joined;
}

// Calls `line` with each line of `text`, without its "\n"; a last line without one too.
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line(text.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace crear

// Small text helpers shared by the engine and the window. A blank is the space character
// alone: tabs and other white space are text like any other.
#pragma once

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

// True when `text` is empty or made only of blanks.
inline bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// `text` without the blanks at its two ends.
inline std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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

}  // namespace crear

// The exclude globs against a plain backtracking matcher on small patterns and paths: the
// automaton answers as trying each way a star could match would, only without its cost.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/glob.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One character against the set at pattern[p] == '['; `end` past it.
bool InSet(std::string_view pattern, std::size_t p, char c, std::size_t& end) {
  std::size_t i = p + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 2;
    }
    if (c >= low && c <= high) found = true;
    ++i;
  }
  end = i + 1;
  return found != negated;
}

// The reference: every way a star could match, tried in turn.
bool Reference(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  while (p < pattern.size()) {
    if (pattern.compare(p, 2, "**") == 0 && (p == 0 || pattern[p - 1] == '/') &&
        (p + 2 == pattern.size() || pattern[p + 2] == '/')) {
      if (p + 2 == pattern.size()) return true;
      const std::string_view rest = pattern.substr(p + 3);
      for (std::size_t at = t;; ++at) {
        if ((at == t || text[at - 1] == '/') && Reference(rest, text.substr(at))) return true;
        if (at == text.size()) return false;
      }
    }
    const char c = pattern[p];
    if (c == '*') {
      std::size_t next = p;
      while (next < pattern.size() && pattern[next] == '*') ++next;  // a run is one star
      const std::string_view rest = pattern.substr(next);
      for (std::size_t at = t;; ++at) {
        if (Reference(rest, text.substr(at))) return true;
        if (at == text.size() || text[at] == '/') return false;
      }
    }
    if (t == text.size()) return false;
    if (c == '?') {
      if (text[t] == '/') return false;
      ++p;
    } else if (c == '[') {
      std::size_t end = 0;
      if (text[t] == '/' || !InSet(pattern, p, text[t], end)) return false;
      p = end;
    } else {
      const char literal = c == '\\' && p + 1 < pattern.size() ? pattern[++p] : c;
      if (text[t] != literal) return false;
      ++p;
    }
    ++t;
  }
  return t == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string input(fuzz::AsText(data, size));
  // "pattern\npath", both short enough for the reference's backtracking.
  const std::size_t cut = input.find('\n');
  if (cut == std::string::npos || cut > 16 || input.size() - cut - 1 > 24) return 0;
  const std::string pattern = input.substr(0, cut);
  const std::string path = "/" + input.substr(cut + 1);
  std::string error;
  const std::optional<Glob> glob = Glob::Parse(pattern, &error);
  if (!glob || pattern.starts_with('!') || pattern.ends_with('/')) return 0;
  // As Parse anchors it: a pattern with no "/" but at its end matches at any depth.
  std::string body = pattern.starts_with('/') ? pattern.substr(1) : pattern;
  if (pattern.find('/') == std::string::npos) body = "**/" + body;
  FUZZ_CHECK(glob->Matches(path, false) == Reference(body, path.substr(1)));
  return 0;
}

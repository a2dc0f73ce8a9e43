#include "engine/glob.h"

namespace crear {
namespace {

// Matches one character against the set that starts at pattern[p] == '['; sets `end` past
// it. False when the set does not hold `c`.
bool MatchSet(std::string_view pattern, std::size_t p, char c, std::size_t& end) {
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
  end = i + 1;  // past the "]"
  return found != negated;
}

// Whether `text` (a path without its leading "/") matches `pattern` from their starts.
bool MatchFrom(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  while (p < pattern.size()) {
    if (pattern.compare(p, 2, "**") == 0 && (p == 0 || pattern[p - 1] == '/')) {
      const std::string_view rest = pattern.substr(p + 2);
      if (rest.empty()) return true;  // "**" at the end: everything
      if (rest.front() != '/') return false;
      // "**/": zero or more whole folders.
      for (std::size_t at = t;; ++at) {
        if ((at == t || text[at - 1] == '/') && MatchFrom(rest.substr(1), text.substr(at))) {
          return true;
        }
        if (at == text.size()) return false;
      }
    }
    const char c = pattern[p];
    if (c == '*') {
      const std::string_view rest = pattern.substr(p + 1);
      for (std::size_t at = t;; ++at) {
        if (MatchFrom(rest, text.substr(at))) return true;
        if (at == text.size() || text[at] == '/') return false;
      }
    }
    if (t == text.size()) return false;
    if (c == '?') {
      if (text[t] == '/') return false;
      ++p;
    } else if (c == '[') {
      std::size_t end = 0;
      if (text[t] == '/' || !MatchSet(pattern, p, text[t], end)) return false;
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

std::optional<Glob> Glob::Parse(std::string_view pattern, std::string* error) {
  Glob glob;
  glob.text_ = pattern;
  std::string_view body = pattern;
  if (body.ends_with('/')) {
    glob.folders_only_ = true;
    body.remove_suffix(1);
  }
  const bool rooted = body.starts_with('/');
  if (rooted) body.remove_prefix(1);
  if (body.empty()) {
    *error = "an empty pattern";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\') {
      ++i;
    } else if (body[i] == '[') {
      std::size_t close = i + 1;
      if (close < body.size() && (body[close] == '!' || body[close] == '^')) ++close;
      if (close < body.size()) ++close;  // a "]" first is a member of the set
      close = body.find(']', close);
      if (close == std::string_view::npos) {
        *error = "an unclosed \"[\"";
        return std::nullopt;
      }
      i = close;
    }
  }
  // No "/" but a final one: a name at any depth.
  const bool anchored = rooted || body.find('/') != std::string_view::npos;
  glob.pattern_ = anchored ? std::string(body) : std::string("**/").append(body);
  return glob;
}

bool Glob::Matches(std::string_view web_path, bool is_folder) const {
  if (folders_only_ && !is_folder) return false;
  if (web_path.starts_with('/')) web_path.remove_prefix(1);
  if (MatchFrom(pattern_, web_path)) return true;
  // "drafts/**" names all below the folder: the folder itself is then not entered.
  const std::string_view pattern = pattern_;
  return is_folder && pattern.ends_with("/**") &&
         MatchFrom(pattern.substr(0, pattern.size() - 3), web_path);
}

}  // namespace crear

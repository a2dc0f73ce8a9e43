#include "engine/rules/glob.h"

#include <vector>

namespace crear {
namespace {

// Reads the set that starts at pattern[p] == '[', handing each member to `member` as a
// range of bytes (a lone character is a range of one); sets `negated` for a "!" or "^"
// first. A "]" first is a member, "\\" takes the next character as is (a range's end too),
// and a range's end is never the closing "]". Returns the index past the "]", or npos for
// a set that is never closed.
template <typename Member>
std::size_t ReadSet(std::string_view pattern, std::size_t p, bool& negated, Member member) {
  std::size_t i = p + 1;
  negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  // Bytes compare unsigned, so that a range reaching past ASCII holds what lies between.
  const auto take = [pattern](std::size_t& at) -> unsigned char {
    if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
    return static_cast<unsigned char>(pattern[at]);
  };
  for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    const unsigned char low = take(i);
    unsigned char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      high = take(i);
    }
    member(low, high);
    ++i;
  }
  return i < pattern.size() ? i + 1 : std::string_view::npos;
}

// Whether the set that starts at pattern[p] == '[' holds `c`; sets `end` past it.
bool MatchSet(std::string_view pattern, std::size_t p, char c, std::size_t& end) {
  const unsigned char byte = static_cast<unsigned char>(c);
  bool negated = false, found = false;
  end = ReadSet(pattern, p, negated, [byte, &found](unsigned char low, unsigned char high) {
    found = found || (byte >= low && byte <= high);
  });
  return found != negated;
}

}  // namespace

std::optional<Glob> Glob::Parse(std::string_view pattern, std::string* error) {
  Glob glob;
  glob.text_ = pattern;
  std::string_view body = pattern;
  // gitignore's negation; "\!" is a literal "!".
  if (body.starts_with('!')) {
    glob.negated_ = true;
    body.remove_prefix(1);
  }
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
  // No "/" but a final one: a name at any depth.
  const bool anchored = rooted || body.find('/') != std::string_view::npos;
  glob.pattern_ = anchored ? std::string(body) : std::string("**/").append(body);
  const std::string_view p = glob.pattern_;
  using Kind = Token::Kind;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const bool name_start = i == 0 || p[i - 1] == '/';
    if (p.compare(i, 2, "**") == 0 && name_start && (i + 2 == p.size() || p[i + 2] == '/')) {
      if (i + 2 == p.size()) {
        glob.tokens_.push_back({Kind::kEverything});
      } else {
        glob.tokens_.push_back({Kind::kFolders});
        glob.tokens_.push_back({Kind::kInFolder});
      }
      i += 2;  // and the "/" with it
      continue;
    }
    switch (p[i]) {
      case '*':
        // Other runs of stars are one star, as in gitignore.
        if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::kStar) {
          glob.tokens_.push_back({Kind::kStar});
        }
        break;
      case '?':
        glob.tokens_.push_back({Kind::kAnyChar});
        break;
      case '[': {
        bool negated = false;
        const std::size_t close = ReadSet(p, i, negated, [](unsigned char, unsigned char) {});
        if (close == std::string_view::npos) {
          *error = "an unclosed \"[\"";
          return std::nullopt;
        }
        glob.tokens_.push_back({Kind::kSet, 0, i});
        i = close - 1;  // at the "]"
        break;
      }
      case '\\':
        if (i + 1 < p.size()) ++i;
        glob.tokens_.push_back({Kind::kChar, p[i]});
        break;
      default:
        glob.tokens_.push_back({Kind::kChar, p[i]});
    }
  }
  return glob;
}

bool Glob::MatchFrom(std::size_t until, std::string_view text) const {
  using Kind = Token::Kind;
  const std::size_t final_state = until;
  std::vector<char> now(final_state + 1), next(final_state + 1);
  // Adds the states reached from those in `states` without reading a character; true when
  // one of them matches whatever follows.
  const auto close = [&](std::vector<char>& states) {
    for (std::size_t s = 0; s < final_state; ++s) {
      if (!states[s]) continue;
      switch (tokens_[s].kind) {
        case Kind::kEverything:
          return true;
        case Kind::kStar:
          states[s + 1] = 1;
          break;
        case Kind::kFolders:
          states[s + 2] = 1;
          break;
        default:
          break;
      }
    }
    return false;
  };
  now[0] = 1;
  if (close(now)) return true;
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t s = 0; s < final_state; ++s) {
      if (!now[s]) continue;
      const Token& token = tokens_[s];
      constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
      std::size_t to = kNowhere;
      switch (token.kind) {
        case Kind::kChar:
          if (c == token.c) to = s + 1;
          break;
        case Kind::kAnyChar:
          if (c != '/') to = s + 1;
          break;
        case Kind::kSet: {
          std::size_t end = 0;
          if (c != '/' && MatchSet(pattern_, token.set, c, end)) to = s + 1;
          break;
        }
        case Kind::kStar:
          if (c != '/') to = s;
          break;
        case Kind::kFolders:
          // A name starts one more folder; an empty one ("a//b") is a folder too.
          to = c != '/' ? s + 1 : s;
          break;
        case Kind::kInFolder:
          to = c == '/' ? s - 1 : s;
          break;
        case Kind::kEverything:
          return true;
      }
      if (to != kNowhere) {
        next[to] = 1;
        any = true;
      }
    }
    if (!any) return false;
    std::swap(now, next);
    if (close(now)) return true;
  }
  return now[final_state] != 0;
}

bool Glob::Matches(std::string_view web_path, bool is_folder) const {
  if (folders_only_ && !is_folder) return false;
  if (web_path.starts_with('/')) web_path.remove_prefix(1);
  if (MatchFrom(tokens_.size(), web_path)) return true;
  // "drafts/**" names all below the folder: the folder itself is then not entered.
  return is_folder && tokens_.size() >= 2 && tokens_.back().kind == Token::Kind::kEverything &&
         tokens_[tokens_.size() - 2].kind == Token::Kind::kChar &&
         tokens_[tokens_.size() - 2].c == '/' && MatchFrom(tokens_.size() - 2, web_path);
}

}  // namespace crear

#include "engine/rules/robots_txt.h"

#include <algorithm>

#include "engine/urls/url_reference.h"
#include "platform/text.h"

namespace crear {
namespace {

bool KeyIs(std::string_view key, std::string_view name) { return EqualsIgnoringCase(key, name); }

std::string_view Trim(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Whether `pattern` matches the start of `path` (the whole of it, with a final "$"). Two
// cursors with one step back to the last "*": linear for one "*", quadratic at worst.
bool Matches(std::string_view pattern, std::string_view path) {
  const bool anchored = !pattern.empty() && pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  std::size_t p = 0, s = 0;
  std::size_t star = std::string_view::npos, star_s = 0;
  while (s < path.size()) {
    if (p == pattern.size() && !anchored) return true;
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_s = s;
    } else if (p < pattern.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++star_s;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether a path below `folder` might match `pattern`: certainly not when they part before
// the pattern's first "*".
bool MayMatchBelow(std::string_view pattern, std::string_view folder) {
  const bool anchored = !pattern.empty() && pattern.back() == '$';
  std::string_view literal = pattern.substr(0, pattern.find('*'));
  if (literal.size() == pattern.size() && anchored) literal.remove_suffix(1);
  if (literal.starts_with(folder)) return true;
  if (!folder.starts_with(literal)) return false;
  // A pattern shorter than the folder: without "*" and anchored it names one shorter path.
  return !(anchored && literal.size() + 1 == pattern.size());
}

}  // namespace

RobotsTxt RobotsTxt::Parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  RobotsTxt robots;
  bool in_group = false;  // a user-agent line has been seen
  bool in_rules = false;  // the current group's rules have begun
  bool for_us = false;    // the current group names "*"
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (KeyIs(key, "user-agent")) {
      if (in_rules || !in_group) for_us = false;
      in_group = true;
      in_rules = false;
      if (value == "*") for_us = true;
    } else if (KeyIs(key, "allow") || KeyIs(key, "disallow")) {
      if (!in_group) continue;
      in_rules = true;
      if (for_us && !value.empty()) {
        robots.rules_.push_back(Rule{NormalisePercentEncoding(value), KeyIs(key, "allow")});
      }
    }
  }
  return robots;
}

bool RobotsTxt::Allows(std::string_view path) const {
  if (rules_.empty() || path == "/robots.txt") return true;
  const std::string normal = NormalisePercentEncoding(path);
  std::size_t best = 0;
  bool allowed = true;
  for (const Rule& rule : rules_) {
    if (rule.pattern.size() < best || (rule.pattern.size() == best && !rule.allow)) continue;
    if (!Matches(rule.pattern, normal)) continue;
    best = rule.pattern.size();
    allowed = rule.allow;
  }
  return allowed;
}

bool RobotsTxt::DisallowsAllBelow(std::string_view folder) const {
  const std::string normal = NormalisePercentEncoding(folder);
  // A Disallow rule matching the folder without "$" matches every path below it too.
  std::size_t longest = 0;
  for (const Rule& rule : rules_) {
    if (!rule.allow && rule.pattern.back() != '$' && Matches(rule.pattern, normal)) {
      longest = std::max(longest, rule.pattern.size());
    }
  }
  if (longest == 0) return false;
  for (const Rule& rule : rules_) {
    if (rule.allow && rule.pattern.size() >= longest && MayMatchBelow(rule.pattern, normal)) {
      return false;
    }
  }
  return true;
}

}  // namespace crear

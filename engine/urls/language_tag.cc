/*
 * Checks and reduces language tags by their form alone, without a list of registered languages.
 * IsLanguageTag cuts a tag at its dashes and walks the subtags once, with one index that moves
 * forward in the order the grammar fixes. NewsLanguage calls it first, so its own cutting works on
 * a well-formed tag. IsLanguageFolderName is a separate, narrower test that shares the character
 * helpers.
 */
#include "engine/urls/language_tag.h"

#include <vector>

#include "platform/text.h"

namespace crear {

bool IsLanguageFolderName(std::string_view name) {
  const auto letters = [](std::string_view part) { return All(part, IsAsciiLetter); };
  const std::size_t dash = name.find('-');
  const std::string_view language = name.substr(0, dash);
  if (language.size() != 2 || !letters(language)) return false;
  if (dash == std::string_view::npos) return true;
  // "pt-" leaves this empty, which fits none of the three lengths, so the name is refused.
  const std::string_view more = name.substr(dash + 1);
  return (more.size() == 2 && letters(more)) || (more.size() == 4 && letters(more)) ||
         (more.size() == 3 && All(more, IsDigit));
}

bool IsLanguageTag(std::string_view tag) {
  std::vector<std::string_view> subtags;
  // An empty tag still gives one empty subtag, so subtags[0] exists below. "en--us" gives an empty
  // one in the middle, which no later step takes, so the walk stops short and the tag is refused.
  for (std::size_t at = 0;;) {
    const std::size_t dash = tag.find('-', at);
    subtags.push_back(tag.substr(at, dash == std::string_view::npos ? dash : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  const auto alpha = [](std::string_view s, std::size_t low, std::size_t high) {
    return s.size() >= low && s.size() <= high && All(s, IsAsciiLetter);
  };
  const auto alnum = [](std::string_view s, std::size_t low, std::size_t high) {
    return s.size() >= low && s.size() <= high && All(s, IsAlnum);
  };
  std::size_t i = 0;
  // Reads subtags[i] unchecked: `i` must be below subtags.size() at each call.
  const auto is = [&](char lower) {
    return subtags[i].size() == 1 && (subtags[i][0] | 0x20) == lower;
  };
  // RFC 5646, section 2.1: privateuse = "x" 1*("-" 1*8alphanum)
  const auto private_use = [&] {
    // A bare "x" fails, since at least one subtag must follow it. Without an "x", `i` stays where
    // it was.
    if (!is('x') || i + 1 == subtags.size()) return false;
    for (++i; i < subtags.size(); ++i) {
      if (!alnum(subtags[i], 1, 8)) return false;
    }
    return true;
  };
  // A failed try may have moved `i`, but then the first subtag is "x", too short for the language
  // test that follows.
  if (private_use()) return true;
  // language: 2*3ALPHA ["-" extlang]. The grammar allows 4 to 8 letters too, but no such
  // language is registered: "english" is a mistake, not a tag.
  if (!alpha(subtags[0], 2, 3)) return false;
  ++i;
  for (std::size_t extlangs = 0; extlangs < 3 && i < subtags.size() && alpha(subtags[i], 3, 3);
       ++extlangs) {
    ++i;
  }
  // Script and region are each optional: "zh-Hant-TW" takes both steps, "es-419" only the second.
  if (i < subtags.size() && alpha(subtags[i], 4, 4)) ++i;  // script
  if (i < subtags.size() &&
      (alpha(subtags[i], 2, 2) || (subtags[i].size() == 3 && All(subtags[i], IsDigit)))) {
    ++i;  // region
  }
  // variants: 5*8alphanum / (DIGIT 3alphanum)
  while (i < subtags.size() &&
         (alnum(subtags[i], 5, 8) ||
          (subtags[i].size() == 4 && IsDigit(subtags[i][0]) && All(subtags[i], IsAlnum)))) {
    ++i;
  }
  // extensions: singleton 1*("-" 2*8alphanum)
  while (i < subtags.size() && subtags[i].size() == 1 && IsAlnum(subtags[i][0]) && !is('x')) {
    ++i;
    const std::size_t first = i;
    while (i < subtags.size() && alnum(subtags[i], 2, 8)) ++i;
    // A singleton with nothing after it, as in "en-a", is no extension.
    if (i == first) return false;
  }
  // Whatever no step has taken must be a private-use tail, such as the "x-a" of "en-x-a".
  if (i == subtags.size()) return true;
  return private_use();
}

std::optional<std::string> NewsLanguage(std::string_view tag) {
  tag = TrimAsciiSpace(tag);
  if (!IsLanguageTag(tag) || tag.starts_with("x-") || tag.starts_with("X-")) return std::nullopt;
  std::string language(tag.substr(0, tag.find('-')));
  for (char& c : language) c = AsciiLower(c);
  if (language.size() > 3) return std::nullopt;
  if (language != "zh") return language;
  // Chinese is told by script, else by region: Traditional where either says so.
  for (std::size_t at = tag.find('-'); at != std::string_view::npos;) {
    // `at` stands on the dash before the subtag: in "zh-Hant-HK" it is 2 and `end` is 7, which
    // gives the four letters "Hant".
    const std::size_t end = tag.find('-', at + 1);
    const std::string_view subtag = tag.substr(at + 1, end == tag.npos ? tag.npos : end - at - 1);
    for (const std::string_view traditional : {"hant", "tw", "hk", "mo"}) {
      if (EqualsIgnoringCase(subtag, traditional)) return "zh-tw";
    }
    at = end;
  }
  return "zh-cn";
}

}  // namespace crear

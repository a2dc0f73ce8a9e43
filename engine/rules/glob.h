// Gitignore-style patterns on relative web paths ("/docs/a.html"), for a site's exclude
// setting.
//
//   *      any characters within one name      **/   any folders, none included
//   ?      one character within a name         /**   everything below
//   [a-z]  one character of a set ([!a-z]: not of it); \ takes the next character as is
//
// A pattern with a "/" at its start or in its middle names a path from the site's root;
// one without names an item at any depth ("*.bak.html"). A final "/" matches folders only.
// A leading "!" negates the pattern: where several match, the last one decides, so that
// "!" takes back what an earlier pattern left out (see SiteSettings::Excluded); "\!" is a
// literal "!". Other runs of stars are one "*". Matching costs at most the pattern's
// length for each character of the path, however many stars it has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crear {

class Glob {
 public:
  // The pattern, or none with `error` saying why (an empty pattern, an unclosed "[").
  static std::optional<Glob> Parse(std::string_view pattern, std::string* error);

  // Whether the item at `web_path` (starting with "/") matches. A folder also matches a
  // pattern that names everything below it ("drafts/**"), so that it is not entered.
  bool Matches(std::string_view web_path, bool is_folder) const;

  const std::string& text() const { return text_; }
  // Whether the pattern began with "!".
  bool negated() const { return negated_; }

 private:
  // The pattern as a little machine, one state for each token; a text matches when, read a
  // character at a time with every state that can be reached kept at once, it ends in the
  // final state. That costs the pattern's length for each character of the path, whatever
  // the stars: trying each way a star could match in turn is exponential in their number.
  struct Token {
    enum class Kind {
      kChar,        // `c`
      kAnyChar,     // "?": one character of a name
      kSet,         // "[...]" starting at `set` in the pattern
      kStar,        // "*": any characters of a name
      kFolders,     // "**/" at a name's start: none or more whole folders...
      kInFolder,    // ...with this state for the name of one of them
      kEverything,  // "**" at the end: anything at all
    };
    Kind kind;
    char c = 0;
    std::size_t set = 0;
  };

  // Whether `text` matches the first `until` tokens whole.
  bool MatchFrom(std::size_t until, std::string_view text) const;

  std::string text_;     // as written
  std::string pattern_;  // anchored at the root, without its "!" or leading or final "/"
  std::vector<Token> tokens_;
  bool folders_only_ = false;
  bool negated_ = false;
};

}  // namespace crear

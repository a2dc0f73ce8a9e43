// Gitignore-style patterns on relative web paths ("/docs/a.html"), for a site's exclude
// setting.
//
//   *      any characters within one name      **/   any folders, none included
//   ?      one character within a name         /**   everything below
//   [a-z]  one character of a set ([!a-z]: not of it); \ takes the next character as is
//
// A pattern with a "/" at its start or in its middle names a path from the site's root;
// one without names an item at any depth ("*.bak.html"). A final "/" matches folders only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crear {

class Glob {
 public:
  // The pattern, or none with `error` saying why (an empty pattern, an unclosed "[").
  static std::optional<Glob> Parse(std::string_view pattern, std::string* error);

  // Whether the item at `web_path` (starting with "/") matches. A folder also matches a
  // pattern that names everything below it ("drafts/**"), so that it is not entered.
  bool Matches(std::string_view web_path, bool is_folder) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;     // as written
  std::string pattern_;  // anchored at the root, without its leading or final "/"
  bool folders_only_ = false;
};

}  // namespace crear

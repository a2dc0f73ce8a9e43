// A site's robots.txt, read as RFC 9309 says, for the crawlers that the group of
// user-agent "*" speaks to: the only group every search engine honours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace crear {

class RobotsTxt {
 public:
  // The rules of every group whose user-agent lines include "*" (several such groups are
  // one). Lines it does not understand are passed over, as crawlers do; it never fails.
  static RobotsTxt Parse(std::string_view text);

  // Whether a crawler may fetch the URL path `path` ("/a/b.html?q", percent-encoded as in
  // the sitemap): the longest matching rule decides, Allow on a tie, everything when no
  // rule matches. "/robots.txt" itself is always allowed.
  bool Allows(std::string_view path) const;

  // Whether nothing below the folder at URL path `folder` ("/a/", ending in "/") can be
  // allowed: the folder itself is disallowed and no Allow rule could match a path below it.
  bool DisallowsAllBelow(std::string_view folder) const;

 private:
  struct Rule {
    std::string pattern;  // normalised; "*" any run of bytes, a final "$" the end
    bool allow;
  };
  std::vector<Rule> rules_;
};

}  // namespace crear

#include "engine/rules/robots_txt.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

struct PathCase {
  const char* path;
  bool allowed;
};

void ExpectAllows(const char* text, std::initializer_list<PathCase> cases) {
  const RobotsTxt robots = RobotsTxt::Parse(text);
  for (const PathCase& c : cases) {
    EXPECT_EQ(robots.Allows(c.path), c.allowed) << c.path << "\nin:\n" << text;
  }
}

TEST(RobotsTxtTest, OnlyTheGroupsOfEveryCrawlerCount) {
  // A group ends where a user-agent line follows its rules; lines of other records
  // (Sitemap) and unknown lines end nothing; rules before any group are nobody's.
  ExpectAllows(
      "Disallow: /before-any-group\n"
      "User-agent: Googlebot\n"
      "Disallow: /google-only\n"
      "\n"
      "User-agent: bingbot\n"
      "User-Agent: *\n"
      "Disallow: /shared\n"
      "Sitemap: https://www.example.cat/sitemap.xml\n"
      "Crawl-delay: 3\n"
      "Disallow: /still-shared\n"
      "User-agent: Other\n"
      "Disallow: /other\n"
      "user-agent: *  # a second group for everyone is one with the first\n"
      "DISALLOW : /second\n",
      {{"/before-any-group", true},
       {"/google-only", true},
       {"/shared/a.html", false},
       {"/still-shared", false},
       {"/other", true},
       {"/second", false},
       {"/", true}});
  // No group for "*": everything is allowed, as it is with no file at all.
  ExpectAllows("User-agent: Googlebot\nDisallow: /\n", {{"/a.html", true}});
  ExpectAllows("", {{"/a.html", true}});
}

TEST(RobotsTxtTest, TheLongestMatchWinsAndAllowWinsATie) {
  ExpectAllows(
      "User-agent: *\n"
      "Disallow: /private/\n"
      "Allow: /private/press/\n"
      "Allow: /page\n"
      "Disallow: /page\n"
      "Disallow: /\n"
      "Allow: /$\n"
      "Disallow:\n",
      {{"/private/a.html", false},
       {"/private/press/r.html", true},
       {"/page.html", true},
       {"/", true},
       {"/other.html", false},
       {"/robots.txt", true}});
}

TEST(RobotsTxtTest, PatternsMatchTheStartWithStarsAndAnEndAnchor) {
  ExpectAllows(
      "User-agent: *\r\n"
      "Disallow: /*.pdf$\r\n"
      "Disallow: /fish*\r\n"
      "Disallow: /*/tmp/*.html\r\n"
      "Disallow: /exact$\r\n"
      "Disallow: /a$b\r\n",
      {{"/docs/a.pdf", false},
       {"/docs/a.pdf.html", true},
       {"/a.PDF", true},  // paths are case-sensitive
       {"/fish.html", false},
       {"/Fish.html", true},
       {"/x/tmp/y.html", false},
       {"/x/tmp/y.htm", true},
       {"/exact", false},
       {"/exact/", true},
       {"/a$b", false}});  // a "$" inside a pattern is a character
}

TEST(RobotsTxtTest, PercentEncodingIsComparedInOneForm) {
  // The sitemap's paths are percent-encoded; robots.txt may write the same path raw or
  // with other escapes.
  ExpectAllows(
      "\xEF\xBB\xBFUser-agent: *\n"
      "Disallow: /caf\xC3\xA9/\n"
      "Disallow: /%7Euser/\n"
      "Disallow: /a%2fb\n"
      "Disallow: /100%\n",
      {{"/caf%C3%A9/menu.html", false},
       {"/caf%c3%a9/menu.html", false},
       {"/~user/x.html", false},
       {"/a%2Fb", false},
       {"/a/b", true},  // an escaped "/" is not a separator
       {"/100%25.html", false}});
}

TEST(RobotsTxtTest, AFolderIsPassedOverOnlyWhenNothingBelowItCanBeAllowed) {
  const RobotsTxt robots = RobotsTxt::Parse(
      "User-agent: *\n"
      "Disallow: /private/\n"
      "Allow: /private/press/\n"
      "Disallow: /members/\n"
      "Allow: /m\n"
      "Disallow: /shop/\n"
      "Allow: /*.html$\n"
      "Disallow: /only-the-folder/$\n");
  const struct {
    const char* folder;
    bool passed_over;
  } cases[] = {
      {"/private/", false},  // /private/press/ below it is allowed
      {"/private/old/", true},
      {"/private/press/", false},
      {"/members/", true},           // "/m" is shorter than the rule that disallows
      {"/shop/", false},             // a page below may match "/*.html$"
      {"/only-the-folder/", false},  // "$" disallows the folder's own URL only
      {"/public/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(robots.DisallowsAllBelow(c.folder), c.passed_over) << c.folder;
}

}  // namespace
}  // namespace crear

// Tests of engine/glob.{h,cc}: gitignore-style patterns, and how the settings' list of them
// decides (SiteSettings::Excluded).
#include "engine/rules/glob.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/settings/site_settings.h"

namespace crear {
namespace {

TEST(GlobTest, MatchesAsGitignoreDoes) {
  const struct {
    const char* pattern;
    const char* path;
    bool folder;
    bool matches;
  } cases[] = {
      {"*.bak.html", "/a.bak.html", false, true},
      {"*.bak.html", "/docs/deep/a.bak.html", false, true},  // no "/": at any depth
      {"*.bak.html", "/a.html", false, false},
      {"drafts/**", "/drafts/a.html", false, true},
      {"drafts/**", "/drafts", true, true},                // the folder is not entered
      {"drafts/**", "/blog/drafts/a.html", false, false},  // a "/" anchors at the root
      {"/private", "/private", true, true},
      {"/private", "/docs/private", true, false},
      {"build/", "/build", true, true},
      {"build/", "/build", false, false},  // a final "/": folders only
      {"build/", "/src/build", true, true},
      {"docs/*.pdf", "/docs/a.pdf", false, true},
      {"docs/*.pdf", "/docs/sub/a.pdf", false, false},  // "*" stays within a name
      {"docs/**/*.pdf", "/docs/a.pdf", false, true},
      {"docs/**/*.pdf", "/docs/x/y/a.pdf", false, true},
      {"**/tmp", "/tmp", true, true},
      {"**/tmp", "/a/b/tmp", true, true},
      {"page?.html", "/page1.html", false, true},
      {"page?.html", "/page10.html", false, false},
      {"page[0-9].html", "/page7.html", false, true},
      {"page[!0-9].html", "/page7.html", false, false},
      {"page[!0-9].html", "/pagex.html", false, true},
      {"\\*.html", "/*.html", false, true},
      {"\\*.html", "/a.html", false, false},
      {"a**b.html", "/axyb.html", false, true},  // other runs of stars are one "*"
      {"docs/**", "/docs", false, false},
      {"**", "/any/thing", false, true},
      {"a/**/b", "/a/b", true, true},
      {"a/**/b", "/a/x/y/b", true, true},
      {"a/**/b", "/a/xb", true, false},
      {"**/x/**/y", "/p/x/q/x/r/y", false, true},
      {"!*.pdf", "/a.pdf", false, true},  // matches; Excluded says what "!" means
      {"\\!a.html", "/!a.html", false, true},
      // Found by the fuzzer against a backtracking matcher:
      {"**/x/**/y", "/p/x/q//y", false, true},  // an empty name is a folder too
      {"a[!\\]]b", "/axb", false, true},        // "\\]" in a set is its member
      {"a[!\\]]b", "/a]b", false, false},
      {"[\\]x]", "/]", false, true},
      // Found by the fuzzer against fnmatch(3):
      {"[ -\xff]", "/[", false, true},  // a range past ASCII holds what lies between
      {"[\xc3-\xc3]", "/\xc3", false, true},
      {"[A-\\]]", "/]", false, true},  // "\\" takes a range's end as is: "A" to "]"
      {"[A-\\]]", "/\\", false, true},
      {"[A-\\]]", "/^", false, false},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Glob> glob = Glob::Parse(c.pattern, &error);
    ASSERT_TRUE(glob) << c.pattern << ": " << error;
    EXPECT_EQ(glob->Matches(c.path, c.folder), c.matches) << c.pattern << " on " << c.path;
  }
  std::string error;
  EXPECT_FALSE(Glob::Parse("", &error));
  EXPECT_FALSE(Glob::Parse("/", &error));
  EXPECT_FALSE(Glob::Parse("[abc", &error));
}

TEST(GlobTest, StarsCostThePatternsLengthForEachCharacterNeverMore) {
  // Tried one way after another, each of these takes minutes on a name of 60 "a"s; read
  // as a machine they take microseconds. A slow matcher shows as a test that never ends.
  const std::string name = "/" + std::string(60, 'a');
  for (const std::string& pattern :
       {std::string("*a*a*a*a*a*a*a*a*a*a*b"), std::string("**/**/**/**/**/**/**/**/**/b"),
        std::string("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*c")}) {
    std::string error;
    const std::optional<Glob> glob = Glob::Parse(pattern, &error);
    ASSERT_TRUE(glob) << error;
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(glob->Matches(name, false)) << pattern;
  }
}

TEST(GlobTest, TheLastMatchingPatternDecidesAndANegationCannotReachBelowALeftOutFolder) {
  SiteSettings settings;
  for (const char* pattern : {"*.pdf", "!keep.pdf", "/old/", "!/old/a.html", "drafts/**"}) {
    std::string error;
    settings.exclude.push_back(*Glob::Parse(pattern, &error));
  }
  const struct {
    const char* path;
    bool folder;
    bool excluded;
  } cases[] = {
      {"/a.pdf", false, true}, {"/docs/keep.pdf", false, false}, {"/a.html", false, false},
      {"/old", true, true},    {"/drafts", true, true},          {"/drafts/x.html", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings.Excluded(c.path, c.folder), c.excluded) << c.path;
  }
  std::string error;
  EXPECT_FALSE(Glob::Parse("!", &error));
}

}  // namespace
}  // namespace crear

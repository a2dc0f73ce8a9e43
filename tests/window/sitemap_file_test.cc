/*
 * Checks, without a window, how a sitemap's path is joined and how its text turns into file bytes
 * and back, mostly with tables of input and expected result.
 */
#include "window/sitemap_file.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

// One "/" is dropped from each side of the join, after blanks are trimmed from the folder but not
// from the file: "//sitemap.xml" keeps one of its two.
TEST(SitemapFileTest, BuildCorrectPathJoinsWithOneSeparator) {
  const struct {
    const char* folder;
    const char* file;
    const char* path;
  } cases[] = {
      {"/srv/web", "sitemap.xml", "/srv/web/sitemap.xml"},
      {" /srv/web/ ", "/sitemap.xml", "/srv/web/sitemap.xml"},
      {"", "sitemap.xml", "/sitemap.xml"},
      {"   ", "sitemap.xml", "/sitemap.xml"},
      {"/srv/web", " /sitemap.xml", "/srv/web//sitemap.xml"},  // the blank hides the "/"
      {"/srv/web", "//sitemap.xml", "/srv/web//sitemap.xml"},
      {"\t/srv/web", "sitemap.xml", "\t/srv/web/sitemap.xml"},  // only blanks are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(BuildCorrectPath(c.folder, c.file), c.path) << c.folder;
}

TEST(SitemapFileTest, SavedBytesEndWithExactlyOneLineEnd) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"", "\r\n"},
      {"a", "a\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\r\n\r\n", "a\r\n\r\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(SitemapFileBytes(c.text), c.bytes) << c.text;
}

TEST(SitemapFileTest, LoadedTextIsUtf8OrElseWindows1252) {
  EXPECT_EQ(SitemapFileText("a,b\r\n \"q\"\r\n"), "a,b\r\n \"q\"\r\n");
  EXPECT_EQ(SitemapFileText("caf\xC3\xA9 \xE2\x80\x99"), "caf\xC3\xA9 \xE2\x80\x99");
  // The lone 0xE9 is not valid UTF-8, so the whole text is read as Windows-1252 and returned as
  // UTF-8.
  EXPECT_EQ(SitemapFileText("caf\xE9 \x92\x80"), "caf\xC3\xA9 \xE2\x80\x99\xE2\x82\xAC");
  EXPECT_EQ(SitemapFileText(""), "");
}

}  // namespace
}  // namespace crear

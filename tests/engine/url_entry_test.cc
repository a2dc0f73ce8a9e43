#include "engine/url_entry.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";

std::string Entry(const std::string& loc, const std::string& stamp) {
  return "<url><loc>" + loc + "</loc><lastmod>" + stamp +
         "</lastmod><priority>0.5</priority></url>";
}

TEST(UrlEntryTest, GetFileLinkBuildsEntriesForAdmittedItems) {
  MemoryFileSystem fs;
  const struct {
    const char* root;
    const char* file;
    DateTime date;
    std::string entry;
  } cases[] = {
      {"D:\\Web",
       "D:\\Web\\index.htm",
       {2007, 8, 17, 22, 54, 27},
       Entry(std::string(kBase) + "/index.htm", "2007-08-17T22:54:27Z")},
      {"D:\\Web",
       "D:\\Web\\docs\\a b&c.pdf",
       {2007, 12, 31, 23, 30, 5},
       Entry(std::string(kBase) + "/docs/a%20b&amp;c.pdf", "2007-12-31T23:30:05Z")},
      {"D:\\Web",
       "D:\\Web\\Informaci\xC3\xB3\\l'\xC3\xA0rea.html",
       {2008, 2, 29, 23, 10, 0},
       Entry(std::string(kBase) + "/Informaci%C3%B3/l&apos;%C3%A0rea.html",
             "2008-02-29T23:10:00Z")},
      {"D:\\Web", "D:\\Web\\img\\logo.bmp", {}, ""},
      {"D:\\Web", "D:\\Web\\robots.txt", {}, ""},
      // The root typed with or without its final separator gives the same URLs...
      {"/srv/site",
       "/srv/site/index.htm",
       {2007, 8, 17, 22, 54, 27},
       Entry(std::string(kBase) + "/index.htm", "2007-08-17T22:54:27Z")},
      {"/srv/site/",
       "/srv/site/index.htm",
       {2007, 8, 17, 22, 54, 27},
       Entry(std::string(kBase) + "/index.htm", "2007-08-17T22:54:27Z")},
      // ...but the excluded names only match paths that start with "/".
      {"/srv/site", "/srv/site/robots.txt", {}, ""},
      {"/srv/site/",
       "/srv/site/robots.txt",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/robots.txt", "2010-01-01T00:00:00Z")},
      // A root that does not occur exactly removes nothing.
      {"d:\\web",
       "D:\\Web\\index.htm",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/D:/Web/index.htm", "2010-01-01T00:00:00Z")},
      {"web",
       "web\\a\\web\\b.htm",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/a//b.htm", "2010-01-01T00:00:00Z")},
      // A folder is offered like a file.
      {"/srv/site",
       "/srv/site/manual.htm",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/manual.htm", "2010-01-01T00:00:00Z")},
      {"/srv/site", "/srv/site/docs", {}, ""},
  };
  for (const auto& c : cases) {
    RunState state{c.root, kBase, 0, ""};
    EXPECT_EQ(GetFileLink(state, fs, c.file, c.date), c.entry) << c.file;
  }
}

TEST(UrlEntryTest, GetFileLinkRefusesRedirectionPagesAndShiftsByTheOffset) {
  MemoryFileSystem fs;
  fs.AddFile("/srv/site/go.html", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0\">");
  fs.AddFile("/srv/site/a.html", "<HTML>");
  RunState state{"/srv/site", std::string(kBase) + "/ ", 1, ""};
  EXPECT_EQ(GetFileLink(state, fs, "/srv/site/go.html", {}), "");
  EXPECT_EQ(GetFileLink(state, fs, "/srv/site/a.html", {2007, 8, 17, 23, 54, 27}),
            Entry(std::string(kBase) + "/a.html", "2007-08-17T22:54:27Z"));
}

TEST(UrlEntryTest, Iso8601DateCarriesAcrossCalendarBoundaries) {
  const struct {
    DateTime local;
    int offset;
    const char* stamp;
  } cases[] = {
      {{2007, 8, 17, 23, 54, 27}, 1, "2007-08-17T22:54:27Z"},
      {{2007, 8, 5, 9, 4, 3}, 1, "2007-08-05T08:04:03Z"},
      {{2008, 1, 1, 0, 30, 5}, 1, "2007-12-31T23:30:05Z"},
      {{2008, 3, 1, 0, 10, 0}, 1, "2008-02-29T23:10:00Z"},
      {{2007, 3, 1, 0, 10, 0}, 1, "2007-02-28T23:10:00Z"},
      {{2007, 5, 1, 1, 0, 0}, 2, "2007-04-30T23:00:00Z"},
      {{2007, 12, 31, 23, 0, 0}, -1, "2008-01-01T00:00:00Z"},
      {{2024, 6, 30, 12, 0, 0}, 0, "2024-06-30T12:00:00Z"},
      {{999, 1, 2, 3, 4, 5}, 0, "999-01-02T03:04:05Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8601Date(c.local, c.offset), c.stamp) << c.stamp;
}

TEST(UrlEntryTest, BuildCorrectWebPathJoinsWithOneSlash) {
  const std::string b = kBase;
  const struct {
    std::string base;
    std::string file;
    std::string url;
  } cases[] = {
      {b, "/index.htm", b + "/index.htm"},
      {b + "/", "/index.htm", b + "/index.htm"},
      {b, "index.htm", b + "/index.htm"},
      {"  " + b + "/ ", "/index.htm", b + "/index.htm"},
      {"   ", "/index.htm", "/index.htm"},
      {b, "//a.htm", b + "//a.htm"},
      {b, " /a.htm", b + "//a.htm"},
      {b, "/a.htm  ", b + "/a.htm"},
      {b, "", b + "/"},
      {"", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCorrectWebPath(c.base, c.file), c.url) << c.base << " + " << c.file;
  }
}

TEST(UrlEntryTest, PercentEncodeEscapesEveryByteOutsideTheKeptSet) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"http://a.b/x-y_z.~!$&'()*+,;=:@/", "http://a.b/x-y_z.~!$&'()*+,;=:@/"},
      {"a b", "a%20b"},
      {"\xE2\x80\x99", "%E2%80%99"},  // right single quotation mark
      {"\xE2\x82\xAC", "%E2%82%AC"},  // euro sign
      {"\xE9", "%E9"},                // a name that is not UTF-8
      {"\t", "%09"},
      {"\x7F", "%7F"},
      {std::string("a\0b", 3), "a%00b"},
      {"100%.html", "100%25.html"},
      {"%41.html", "%41.html"},
      {"%4", "%254"},
      {"%zz", "%25zz"},
      {"%", "%25"},
      {"q?.html", "q%3F.html"},
      {"\"<>\\^`{|}#[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%23%5B%5D"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

TEST(UrlEntryTest, EscapeURLReplacesTheFiveXmlSpecialCharacters) {
  EXPECT_EQ(EscapeURL("a&b'c\"d>e<f"), "a&amp;b&apos;c&quot;d&gt;e&lt;f");
  EXPECT_EQ(EscapeURL("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeURL(""), "");
}

}  // namespace
}  // namespace crear

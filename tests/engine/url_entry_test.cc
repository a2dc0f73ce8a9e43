/*
 * Checks how a file's path and date become a sitemap entry: GetFileLink is run whole on an
 * in-memory file system, and the steps behind such an entry (removing the root, joining and
 * escaping the URL, shifting the stamp, escaping for XML) are then pinned one by one. Most tests
 * are tables run through a loop that prints the input when a row fails. Tests share only the base
 * URL and the Entry helper, so they can run in any order. Expected text is compared exactly, so
 * one change of escaping or stamp format can fail several tests.
 */
#include "engine/url_entry.h"

#include <gtest/gtest.h>

#include "engine/xml_escape.h"
#include "platform/failure.h"
#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";

// Pastes both parts in unchanged, so loc must arrive percent-encoded and XML-escaped: a file "a
// b&c.pdf" is passed as "a%20b&amp;c.pdf".
std::string Entry(const std::string& loc, const std::string& stamp) {
  return "<url><loc>" + loc + "</loc><lastmod>" + stamp +
         "</lastmod><priority>0.5</priority></url>";
}

TEST(UrlEntryTest, GetFileLinkBuildsEntriesForAdmittedItems) {
  // Left empty on purpose of the rows below: an .htm item whose content cannot be found here still
  // gets its entry.
  MemoryFileSystem fs;
  const struct {
    const char* file;
    DateTime date;
    // Empty when the item gets no entry. Otherwise it shows both escapes in order: "&" passes
    // percent-encoding and then becomes "&amp;", while a blank becomes "%20".
    std::string entry;
  } cases[] = {
      {"/srv/site/index.htm",
       {2007, 8, 17, 22, 54, 27},
       Entry(std::string(kBase) + "/index.htm", "2007-08-17T22:54:27Z")},
      {"/srv/site/docs/a b&c.pdf",
       {2007, 12, 31, 23, 30, 5},
       Entry(std::string(kBase) + "/docs/a%20b&amp;c.pdf", "2007-12-31T23:30:05Z")},
      {"/srv/site/Informaci\xC3\xB3/l'\xC3\xA0rea.html",
       {2008, 2, 29, 23, 10, 0},
       Entry(std::string(kBase) + "/Informaci%C3%B3/l&apos;%C3%A0rea.html",
             "2008-02-29T23:10:00Z")},
      {"/srv/site/img/logo.bmp", {}, ""},
      {"/srv/site/robots.txt", {}, ""},
      {"/srv/site/errors/404.asp",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/errors/404.asp", "2010-01-01T00:00:00Z")},
      // A folder is offered like a file.
      {"/srv/site/manual.htm",
       {2010, 1, 1, 0, 0, 0},
       Entry(std::string(kBase) + "/manual.htm", "2010-01-01T00:00:00Z")},
      {"/srv/site/docs", {}, ""},
  };
  for (const auto& c : cases) {
    // A fresh state for each row, so nothing a call may leave in it reaches the next. The third
    // field is the hour offset; at 0 the stamp repeats the local time.
    RunState state{"/srv/site", kBase, 0, "", "/srv/site", {}, {}, {}, false, 0};
    EXPECT_EQ(GetFileLink(state, fs, c.file, c.date), c.entry) << c.file;
  }
}

// Cutting the root wherever it occurs would turn "public/publications/index.html" into
// "/lications/index.html". With root "/" the leading slash has to survive, and a path outside the
// root comes back whole.
TEST(UrlEntryTest, RelativeWebPathRemovesTheRootFromTheStartOnly) {
  const struct {
    const char* file;
    const char* root;
    const char* web_path;
  } cases[] = {
      {"/srv/site/index.html", "/srv/site", "/index.html"},
      // The folder's own text elsewhere in the path stays.
      {"public/publications/index.html", "public", "/publications/index.html"},
      {"/srv/site/site/site.html", "/srv/site", "/site/site.html"},
      {"./a.html", ".", "/a.html"},
      {"./docs/v1.2/a.html", ".", "/docs/v1.2/a.html"},
      {"/a.html", "/", "/a.html"},
      // Nothing else changes: a "\" and a leading blank belong to the names.
      {"/srv/site/a\\b.html", "/srv/site", "/a\\b.html"},
      {"/srv/site/ lead.html", "/srv/site", "/ lead.html"},
      {"/elsewhere/a.html", "/srv/site", "/elsewhere/a.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(RelativeWebPath(c.file, c.root), c.web_path) << c.file;
}

// A web path holds literal file names, so its "%" is escaped even before two hex digits. Left
// alone, "/pct%41.html" would be decoded by a server to "/pctA.html", another file.
TEST(UrlEntryTest, NamesTheServerWouldMapElsewhereAreEscaped) {
  const struct {
    const char* web_path;
    const char* url;
  } cases[] = {
      {"/pct%41.html", "http://www.example.cat/pct%2541.html"},
      {"/100%.html", "http://www.example.cat/100%25.html"},
      {"/a\\b.html", "http://www.example.cat/a%5Cb.html"},
      {"/ lead.html", "http://www.example.cat/%20lead.html"},
      {"/trail.html ", "http://www.example.cat/trail.html%20"},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemUrl(kBase, c.web_path), c.url) << c.web_path;
}

// The authority must bypass percent-encoding, which would turn the brackets of "[::1]" into "%5B"
// and "%5D". Blanks around the server and its final slash go before the path is joined.
TEST(UrlEntryTest, TheServersSchemeAndAuthorityStayAsTyped) {
  const struct {
    const char* server;
    const char* url;
  } cases[] = {
      {"http://[::1]:8080", "http://[::1]:8080/a.html"},
      {"https://user@host.example:8443/", "https://user@host.example:8443/a.html"},
      {" http://www.example.cat/ ", "http://www.example.cat/a.html"},
      // The server's own path keeps a valid "%XX" and escapes the rest.
      {"http://x.example/caf%C3%A9/", "http://x.example/caf%C3%A9/a.html"},
      {"http://x.example/my site", "http://x.example/my%20site/a.html"},
      {"http://x.example/100%", "http://x.example/100%25/a.html"},
      {"www.example.cat", "www.example.cat/a.html"},
      // A host beyond ASCII in the form browsers give it; its path as any path.
      {"http://www.caf\xC3\xA9.cat", "http://www.xn--caf-dma.cat/a.html"},
      {"https://M\xC3\xBCnchen.de:8080/f\xC3\xBCr/",
       "https://xn--mnchen-3ya.de:8080/f%C3%BCr/a.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemUrl(c.server, "/a.html"), c.url) << c.server;
  EXPECT_EQ(AuthorityEnd("http://[::1]:8080/a"), 17u);
  // Zero means that no scheme with an authority was found; an empty scheme, as in "://x", counts
  // as none.
  EXPECT_EQ(AuthorityEnd("no scheme"), 0u);
  EXPECT_EQ(AuthorityEnd("://x"), 0u);
}

TEST(UrlEntryTest, GetFileLinkRefusesRedirectionPagesAndShiftsByTheOffset) {
  MemoryFileSystem fs;
  // The refusal rests on the page's content, not its name, and the tag is matched whatever its
  // case.
  fs.AddFile("/srv/site/go.html", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0\">");
  fs.AddFile("/srv/site/a.html", "<HTML>");
  // The server ends in "/ " to show that both characters are dropped before joining, and the
  // offset of 1 takes one hour off the stamp.
  RunState state{"/srv/site", std::string(kBase) + "/ ", 1, "", "/srv/site", {}, {}, {}, false, 0};
  // The facts argument may be left out; the refusal then shows only as an empty string.
  EXPECT_EQ(GetFileLink(state, fs, "/srv/site/go.html", {}), "");
  EntryFacts facts;
  EXPECT_EQ(GetFileLink(state, fs, "/srv/site/go.html", {}, {}, &facts), "");
  EXPECT_EQ(facts.refusal, Refusal::kRedirect);
  EXPECT_EQ(GetFileLink(state, fs, "/srv/site/a.html", {2007, 8, 17, 23, 54, 27}, {}, &facts),
            Entry(std::string(kBase) + "/a.html", "2007-08-17T22:54:27Z"));
  // The 7 is the length of "/a.html"; the "/ " typed after the server is not counted.
  EXPECT_EQ(facts.url_length, std::string(kBase).size() + 7);
  // The same object held kRedirect from the refused call, so a call that succeeds must overwrite
  // it.
  EXPECT_EQ(facts.refusal, Refusal::kNone);
}

// The offset is subtracted: 00:30:05 on 1 January 2008 at offset 1 is 23:30:05 on 31 December
// 2007. One hour before 1 March lands on the 29th in 2008 but on the 28th in 2007. Years are
// written without padding, so 999 stays three digits.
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
      {{1, 1, 1, 0, 0, 0}, 0, "1-01-01T00:00:00Z"},
      {{9999, 12, 31, 23, 59, 59}, 0, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8601Date(c.local, c.offset), c.stamp) << c.stamp;
}

// The year must lie in 1 to 9999 after the shift as well: 23:30 on the last day of 9999 at offset
// -1 would fall in year 10000. Hour 24 and 30 February are refused, not rolled over.
TEST(UrlEntryTest, Iso8601DateRefusesDatesNoSitemapCanCarry) {
  const struct {
    DateTime local;
    int offset;
  } cases[] = {
      {{14645, 1, 1, 0, 0, 0}, 0},                                   // a year tmpfs can hold
      {{0, 6, 1, 0, 0, 0}, 0},         {{1, 1, 1, 0, 30, 0}, 1},     // shifted back into year 0
      {{9999, 12, 31, 23, 30, 0}, -1}, {{2020, 2, 30, 0, 0, 0}, 0},  // no such day
      {{2020, 1, 1, 24, 0, 0}, 0},     {{-2147483647, 1, 1, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(Iso8601Date(c.local, c.offset), Failure) << c.local.year << "-" << c.local.day;
  }
}

// Only the base is trimmed and loses its final slash; the file part gains a slash just when it
// does not start with one. So " /a.htm", which starts with a blank, gives "/ /a.htm", and
// "//a.htm" keeps both slashes. Nothing is escaped at this step.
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
      {b, " /a.htm", b + "/ /a.htm"},  // the relative path is never trimmed
      {b, "/a.htm  ", b + "/a.htm  "},
      {b, "", b + "/"},
      {"", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCorrectWebPath(c.base, c.file), c.url) << c.base << " + " << c.file;
  }
}

TEST(UrlEntryTest, PercentEncodeEscapesEveryByteOutsideTheKeptSet) {
  const struct {
    // A std::string and not a const char*, so that the row with a NUL byte keeps all three of its
    // bytes.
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
  // A "%" before two hex digits is taken as an escape and kept; "%4" and "%zz" are not escapes, so
  // their "%" becomes "%25".
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

TEST(UrlEntryTest, EscapeURLReplacesTheFiveXmlSpecialCharacters) {
  EXPECT_EQ(EscapeURL("a&b'c\"d>e<f"), "a&amp;b&apos;c&quot;d&gt;e&lt;f");
  // Escaping twice is not the same as once, so text must pass through here a single time.
  EXPECT_EQ(EscapeURL("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeURL(""), "");
}

TEST(UrlEntryTest, XmlUnescapeUndoesEscapeURLAndRefusesOtherEntities) {
  for (std::string_view text : {"a&b'c\"d>e<f", "&amp;", "", "caf\xC3\xA9"}) {
    EXPECT_EQ(XmlUnescape(EscapeURL(text)), std::string(text)) << text;
  }
  // An unfinished, unknown, numeric or upper-case entity makes the whole result nullopt instead of
  // being copied through.
  for (std::string_view text : {"&", "a&amp", "&nbsp;", "&#38;", "&AMP;"}) {
    EXPECT_EQ(XmlUnescape(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace crear

/*
 * Writes small sitemap files into a temporary folder, runs CheckSitemap on them and compares the
 * problems it returns with the expected wording, line numbers included. Most tests walk a table of
 * cases: each case rewrites the same file, so a result belongs to the text written just before it.
 * Some of the files also go through RunCli with --check, which ties the kind of problem to the
 * exit status a script would see. The second argument of CheckSitemap is the current time; tests
 * pass 0 where no date in their files depends on it. The last test measures memory as well, and so
 * runs its check in a process of its own.
 */
#include "app/check/sitemap_check.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/sets/sitemap_files.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// Searches each problem for `problem` as a substring, so a test can name just the telling part of
// a message and ignore further problems. It is false for a result without problems, even when
// `problem` is empty.
bool Holds(const CheckResult& result, const std::string& problem) {
  for (const std::string& p : result.problems) {
    if (p.find(problem) != std::string::npos) return true;
  }
  return false;
}

// The value is in single quotes so that it can stand inside a double-quoted shell string, as the
// gzip test needs, as well as in XML.
const std::string kNs = "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'";

// Each invalid text departs from a valid sitemap in one respect, so a missing message points at
// one rule. The cases are reused by position further down: 0 is the valid file and 4 the one dated
// 2999, so a new case belongs at the end.
TEST(SitemapCheckTest, FindsEveryKindOfProblem) {
  TempDir dir;
  const std::string ns = "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'";
  const struct {
    std::string text;
    const char* problem;  // "" for a valid file
  } cases[] = {
      {"<urlset " + ns +
           "><url><loc>http://x.example/a</loc><lastmod>2020-01-01</lastmod></url></urlset>",
       ""},
      {"<urlset " + ns + "><url><loc>http://x.example/a</loc>", "s.xml:1: "},
      {"<urlset xmlns='http://example.org/other'/>", "not a sitemap"},
      {"<urlset " + ns + "><url><loc>http://x.example/a</loc><priority>2</priority></url></urlset>",
       "priority"},
      {"<urlset " + ns +
           "><url><loc>http://x.example/a</loc><lastmod>2999-01-01</lastmod></url></urlset>",
       "lies in the future"},
      {"<urlset " + ns +
           ">\n<url><loc>http://x.example/a</loc></url>\n<url><loc>https://y.example/b</loc></"
           "url></urlset>",
       "s.xml:3: loc 'https://y.example/b' is not on http://x.example"},
      {"<urlset " + ns + "><url><loc>http://x.example/" + std::string(2100, 'a') +
           "</loc></url></urlset>",
       "characters; the protocol allows 2048"},
      // No XML before a root shows: said as such, with libxml2's words and line.
      {"<?xml version='1.0'?>\n<<urlset>", "s.xml:2: not well-formed XML: StartTag: invalid"},
      {"<urlset " + ns + "><url><loc>http://x.example/a</loc></url>\n&bad;</urlset>",
       "s.xml:2: Entity 'bad' not defined"},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters because one case holds a URL of more than 2,100.
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::string file = dir.Write("s.xml", c.text);
    const CheckResult result = CheckSitemap(file, std::time(nullptr));
    // `readable` says that the file could be read, not that it is sound: even XML that breaks off
    // in the middle leaves it true.
    EXPECT_TRUE(result.readable);
    // The valid case needs its own branch: find("") succeeds in any string, so the search below
    // would accept whatever problem came up.
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(result.problems.empty()) << testing::PrintToString(result.problems);
    } else {
      ASSERT_FALSE(result.problems.empty());
      bool found = false;
      // One match is enough, since a single defect may bring more than one message.
      for (const std::string& problem : result.problems)
        found |= problem.find(c.problem) != std::string::npos;
      EXPECT_TRUE(found) << testing::PrintToString(result.problems);
    }
  }
  EXPECT_FALSE(CheckSitemap(dir / "missing.xml", 0).readable);

  // The command's exit statuses: 0 valid, 1 not, 2 unreadable.
  const std::string valid = dir.Write("v.xml", cases[0].text);
  // Case 4, with the lastmod in 2999. It is well-formed and readable, so the only thing that can
  // turn the status from 0 to 1 is the content.
  const std::string invalid = dir.Write("i.xml", cases[4].text);
  EXPECT_EQ(RunCli({"--check", valid}, MemoryFileSystem().Factory()).status, 0);
  const CliResult bad = RunCli({"--check", invalid}, MemoryFileSystem().Factory());
  EXPECT_EQ(bad.status, 1);
  // Problems go to the error stream behind the program's name, and the count goes to standard
  // output. The newline in the expected text shows that nothing follows the message on its line.
  EXPECT_NE(bad.err.find("crear-sitemap-cli: " + invalid +
                         ":1: lastmod '2999-01-01' lies in the future\n"),
            std::string::npos)
      << bad.err;
  // Compared whole, which also pins the singular: "1 problem", not "1 problems".
  EXPECT_EQ(bad.out, invalid + ": 1 problem\n");
  EXPECT_EQ(RunCli({"--check", dir / "none.xml"}, MemoryFileSystem().Factory()).status, 2);
}

// A check that opened these paths like ordinary files would hang here rather than fail: a FIFO
// without a writer blocks its reader, and /dev/zero never ends.
TEST(SitemapCheckTest, OnlyRegularFilesAreReadAndNothingBlocks) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);  // no writer: reading would block
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {dir / "fifo.xml", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.path(), "a folder, not a sitemap file"},
      {dir / "missing.xml", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const CheckResult result = CheckSitemap(c.path, std::time(nullptr));
    // The reason for the refusal still arrives as a problem, so a caller has something to print
    // although nothing was read.
    EXPECT_FALSE(result.readable);
    EXPECT_TRUE(Holds(result, c.path + ": cannot be read: " + c.why))
        << testing::PrintToString(result.problems);
    // kExitUsage is the same status 2 that the first test expects for a missing file.
    EXPECT_EQ(RunCli({"--check", c.path}, MemoryFileSystem().Factory()).status, kExitUsage);
  }
}

TEST(SitemapCheckTest, AnIndexIsValidOnlyWithEveryChildBesideIt) {
  TempDir dir;
  const std::string child = "<urlset " + kNs + "><url><loc>http://x.example/a</loc></url></urlset>";
  dir.Write("s-1.xml", child);
  dir.Write("s-2.xml", "<urlset " + kNs + "><url><loc>http://y.example/b</loc></url></urlset>");
  const auto index = [&](const std::vector<std::string>& locs) {
    std::string text = "<sitemapindex " + kNs + ">\n";
    for (const std::string& loc : locs) text += "<sitemap><loc>" + loc + "</loc></sitemap>\n";
    return dir.Write("index.xml", text + "</sitemapindex>");
  };
  EXPECT_TRUE(CheckSitemap(index({"http://x.example/s-1.xml"}), 0).problems.empty());
  const CheckResult missing =
      CheckSitemap(index({"http://x.example/s-1.xml", "http://x.example/s-9.xml"}), 0);
  EXPECT_TRUE(Holds(missing,
                    "index.xml:3: sitemap 'http://x.example/s-9.xml' is not beside the "
                    "index (no file " +
                        (dir / "s-9.xml") + ")"))
      << testing::PrintToString(missing.problems);
  // Reads the index.xml left by the last call of `index`, the one that lists s-9.xml. Another call
  // in between would change what is tested.
  EXPECT_EQ(RunCli({"--check", dir / "index.xml"}, MemoryFileSystem().Factory()).status,
            kExitAborted);
  // A child's problems are the index's: this one is on another host than its own first.
  dir.Write("s-3.xml", "<urlset " + kNs +
                           "><url><loc>http://x.example/a</loc></url><url><loc>"
                           "http://y.example/b</loc></url></urlset>");
  // The problem carries the child's name and line, not the index's. The first loc of s-3.xml sets
  // the host, and the second one departs from it.
  EXPECT_TRUE(Holds(CheckSitemap(index({"http://x.example/s-3.xml"}), 0),
                    "s-3.xml:1: loc 'http://y.example/b' is not on http://x.example"));
  // An index of indexes is no sitemap.
  dir.Write("inner.xml", "<sitemapindex " + kNs +
                             "><sitemap><loc>http://x.example/s-1.xml</loc>"
                             "</sitemap></sitemapindex>");
  EXPECT_TRUE(Holds(CheckSitemap(index({"http://x.example/inner.xml"}), 0),
                    "an index may list sitemaps only"));
}

// A loc is tried first at its path below the index's folder and then by its last name alone in
// that folder. Paths that would lead outside are refused before anything is opened.
TEST(SitemapCheckTest, AnIndexFindsItsChildrenBelowItsFolderAndNeverOutsideIt) {
  TempDir dir;
  const std::string child = "<urlset " + kNs + "><url><loc>http://x.example/a</loc></url></urlset>";
  // A multilingual build: the index at the site's root, a sitemap in each language's folder.
  for (const char* lang : {"en", "ca", "es"})
    dir.Write(std::string("pub/") + lang + "/sitemap.xml", child);
  dir.Write("pub/s-1.xml", child);
  dir.Write("pub/t.txt", "http://x.example/a\nhttp://x.example/b\n");
  dir.Write("outside.xml", child);
  // The link's target is resolved from pub/, so it leads to the valid outside.xml. The file exists
  // and would pass, which leaves the way out of the folder as the only ground for refusing it.
  ASSERT_EQ(symlink("../outside.xml", (dir / "pub/link.xml").c_str()), 0);
  dir.Write("pub/inner.xml", "<sitemapindex " + kNs +
                                 "><sitemap><loc>http://x.example/s-1.xml</loc></sitemap>"
                                 "</sitemapindex>");
  const auto check = [&](const std::vector<std::string>& locs) {
    std::string text = "<sitemapindex " + kNs + ">\n";
    for (const std::string& loc : locs) text += "<sitemap><loc>" + loc + "</loc></sitemap>\n";
    return CheckSitemap(dir.Write("pub/sitemap.xml", text + "</sitemapindex>"), 0);
  };
  // There is no pub/sitemaps folder, so sitemaps/s-1.xml is found by its last name as pub/s-1.xml.
  // The text file t.txt shows that a child need not be XML.
  const CheckResult peer =
      check({"http://x.example/en/sitemap.xml", "http://x.example/ca/sitemap.xml",
             "http://x.example/es/sitemap.xml", "http://x.example/sitemaps/s-1.xml",
             "http://x.example/t.txt"});
  EXPECT_TRUE(peer.problems.empty()) << testing::PrintToString(peer.problems);
  const std::string index = dir / "pub/sitemap.xml";
  // The escapes %2F and %2e stand for a slash and a dot, so the paths are judged after decoding.
  // The first case, a/../s-1.xml, would come back to a file that exists in pub/, and is refused
  // all the same.
  const struct {
    const char* loc;
    std::string problem;  // after "INDEX:2: sitemap 'LOC' "
  } cases[] = {
      {"http://x.example/a/..%2Fs-1.xml",
       "names a path that leaves the index's folder; not opened"},
      {"http://x.example/..%2F..%2F..%2F..%2Fetc%2Fpasswd",
       "names a path that leaves the index's folder; not opened"},
      {"http://x.example/%2e%2e/outside.xml",
       "names a path that leaves the index's folder; not opened"},
      {"http://x.example/link.xml",
       "names a file that a link takes out of the index's folder; not opened"},
      {"http://x.example/sitemap.xml", "is the index itself"},
      {"http://x.example/en/", "names a folder, not a sitemap file"},
      {"http://x.example/no/s-9.xml", "is not in the index's folder (no file " +
                                          (dir / "pub/no/s-9.xml") + ", nor " +
                                          (dir / "pub/s-9.xml") + ")"},
      {"http://x.example/inner.xml", "is an index (" + (dir / "pub/inner.xml") +
                                         "); an index may list sitemaps only, not another index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loc);
    const CheckResult result = check({c.loc});
    // The whole list is compared: a refused child yields exactly one problem, and the loc is
    // quoted as written, with its escapes.
    EXPECT_EQ(result.problems,
              std::vector<std::string>{index + ":2: sitemap '" + c.loc + "' " + c.problem});
  }
}

// Either line ending is accepted, and the last line may lack one. An empty line counts only when a
// URL follows it, and the problem then names the URL's line: 3 for a URL, an empty line and a URL.
TEST(SitemapCheckTest, TheTextFormatIsCheckedAsTheProtocolDefinesIt) {
  TempDir dir;
  const struct {
    std::string text;
    std::vector<std::string> problems;  // after "FILE:"
  } cases[] = {
      {"http://x.example/a\nhttp://x.example/b%20c\n", {}},
      {"http://x.example/a\r\nhttp://x.example/b\r\n", {}},
      {"http://x.example/a", {}},
      {"http://x.example/a\n\nhttp://x.example/b\n",
       {"3: follows an empty line; the format holds a URL a line"}},
      {"http://x.example/a\nhttps://y.example/b\n",
       {"2: loc 'https://y.example/b' is not on http://x.example"}},
      {"http://x.example/a b\n",
       {"1: loc 'http://x.example/a b' holds byte 0x20, which a URL must percent-encode"}},
      {"http://x.example/\xFF\n", {"1: not UTF-8; the text format is"}},
      {"a.html\n", {"1: loc 'a.html' is not an absolute URL"}},
      {"http://x.example:0/\n", {"1: loc 'http://x.example:0/' has port 0, outside 1 to 65535"}},
      {"\n\n", {" holds no URL, nor XML"}},
      {"", {" holds no URL, nor XML"}},
      {"http://x.example/" + std::string(2100, 'a') + "\n",
       {"1: loc of 2117 characters; the protocol allows 2048"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const std::string file = dir.Write("t.txt", c.text);
    std::vector<std::string> expected;
    for (const std::string& problem : c.problems) expected.push_back(file + ":" + problem);
    // Comparing the full lists also shows that one bad line brings one problem and not a chain of
    // them.
    EXPECT_EQ(CheckSitemap(file, 0).problems, expected);
  }
  std::string many;
  // Runs from 0 to 50,000 inclusive, so it writes 50,001 URLs, one more than allowed.
  for (int i = 0; i <= 50'000; ++i) many += "http://x.example/" + std::to_string(i) + "\n";
  const std::string file = dir.Write("many.txt", many);
  EXPECT_EQ(CheckSitemap(file, 0).problems,
            std::vector<std::string>{file + ": 50001 URLs; a sitemap may hold 50000 at most"});
}

// An entry of a urlset with the four extensions declared: `links` inside it, after its loc.
std::string WithExtensions(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "<urlset " + kNs +
                     " xmlns:xhtml='http://www.w3.org/1999/xhtml'"
                     " xmlns:image='http://www.google.com/schemas/sitemap-image/1.1'"
                     " xmlns:video='http://www.google.com/schemas/sitemap-video/1.1'"
                     " xmlns:news='http://www.google.com/schemas/sitemap-news/0.9'>\n";
  for (const auto& [loc, links] : entries) {
    // Both strings go in as they are, so the caller must pass text that is already valid XML.
    text += "<url><loc>" + loc + "</loc>" + links + "</url>\n";
  }
  return text + "</urlset>";
}

std::string Link(const std::string& lang, const std::string& href) {
  return "<xhtml:link rel=\"alternate\" hreflang=\"" + lang + "\" href=\"" + href + "\"/>";
}

// A news:news element of `date` in `language`.
std::string News(const std::string& date, const std::string& language = "ca") {
  // The name and title are fixed, leaving the date and the language as the only things a case can
  // get wrong.
  return "<news:news><news:publication><news:name>El Diari</news:name><news:language>" + language +
         "</news:language></news:publication><news:publication_date>" + date +
         "</news:publication_date><news:title>T</news:title></news:news>";
}

// A cluster is the set of pages that name each other as language alternates. A page that names a
// listed page must be named back by it, whether the two stand in one file or in two children of an
// index.
TEST(SitemapCheckTest, TheExtensionsAreValidatedAndClustersMustBeWhole) {
  TempDir dir;
  const std::string en = "http://x.example/en/", es = "http://x.example/es/";
  const std::string image =
      "<image:image><image:loc>http://x.example/a.png</image:loc></image:image>";
  const std::string video =
      "<video:video><video:thumbnail_loc>http://x.example/v.jpg</video:thumbnail_loc>"
      "<video:title>t</video:title><video:description>d</video:description>"
      "<video:content_loc>http://x.example/v.mp4</video:content_loc></video:video>";
  // Read once and used both for the dates and for the check, so that ages come out exact: day(0)
  // is never in the future, and day(3) is 72 hours old however long the test takes.
  const std::time_t now = std::time(nullptr);
  const auto day = [now](int days_ago) {
    char text[32];
    const std::time_t when = now - days_ago * 24 * 60 * 60;
    // Written in UTC, as the final Z says, so the local time zone cannot shift an entry across the
    // two-day limit.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
    return std::string(text);
  };
  std::vector<std::pair<std::string, std::string>> news_page_over;
  // 1,001 entries, one over the limit, all dated now so that age adds no problem of its own.
  for (int i = 0; i <= 1000; ++i) news_page_over.emplace_back(en + std::to_string(i), News(day(0)));
  // In the first case the Spanish page names en/index.html where the English one is listed as en/,
  // and that counts as naming it back. In the case with an unlisted Catalan page only the Spanish
  // one is reported, since nothing is known of what the other says.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> problems;  // the start of each problem after "FILE:"
  } cases[] = {
      {"a whole cluster, images, a video, news, and an extension of another namespace",
       WithExtensions({{en, Link("en", en) + Link("es", es) + image + video + News(day(1)) +
                                "<other:x xmlns:other='http://x.example/ns'><other:y/></other:x>"},
                       {es, Link("es", es) + Link("en", en + "index.html")}}),
       {}},
      {"a video without its thumbnail",
       WithExtensions({{en, "<video:video><video:title>t</video:title></video:video>"}}),
       {"2: Element"}},
      {"news in a language news search does not know",
       WithExtensions({{en, News(day(0), "Catalan")}}),
       {"2: Element"}},
      {"news of three days ago",
       WithExtensions({{en, News(day(3))}}),
       {"2: news publication_date '" + day(3) + "' is more than two days old"}},
      {"1,001 news entries in one file",
       WithExtensions(news_page_over),
       {" 1001 news entries; a sitemap may hold 1000 at most"}},
      {"not named back, and an alternate that is not listed, which no check can see",
       WithExtensions({{en, Link("en", en) + Link("es", es) + Link("ca", "http://x.example/ca/")},
                       {es, Link("es", es)}}),
       {"2: http://x.example/en/ names http://x.example/es/ (es) as an alternate, which does not "
        "name it back"}},
      {"a bad language tag", WithExtensions({{en, Link("en_GB", en)}}), {"2: Element"}},
      {"an image without its loc",
       WithExtensions({{en, "<image:image><image:title>t</image:title></image:image>"}}),
       {"2: Element"}},
      {"an extension before the protocol's elements",
       WithExtensions({{en, image + "<lastmod>2020-01-01</lastmod>"}}),
       {"2: Element"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("s.xml", c.text);
    const CheckResult result = CheckSitemap(file, now);
    // Stops the test on a different count, because the loop below indexes both lists by the same
    // `i`.
    ASSERT_EQ(result.problems.size(), c.problems.size()) << testing::PrintToString(result.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      // rfind with position 0 can match only at the start, so this asks whether the problem begins
      // with the expected text. "2: Element" thus fixes the line and the kind, and leaves the rest
      // of the wording open.
      EXPECT_EQ(result.problems[i].rfind(file + ":" + c.problems[i], 0), 0u) << result.problems[i];
    }
  }
  // Across an index, the cluster is its children's together.
  dir.Write("s-1.xml", WithExtensions({{en, Link("en", en) + Link("es", es)}}));
  dir.Write("s-2.xml", WithExtensions({{es, Link("es", es)}}));
  const std::string index = dir.Write(
      "index.xml", "<sitemapindex " + kNs +
                       "><sitemap><loc>http://x.example/s-1.xml</loc></sitemap><sitemap><loc>"
                       "http://x.example/s-2.xml</loc></sitemap></sitemapindex>");
  EXPECT_TRUE(Holds(CheckSitemap(index, 0), "s-1.xml:2: http://x.example/en/ names"));
  EXPECT_EQ(RunCli({"--check", index}, MemoryFileSystem().Factory()).status, kExitAborted);
}

TEST(SitemapCheckTest, HostsCompareAsHostsAndALocMustBeEscaped) {
  TempDir dir;
  const struct {
    std::string second;
    const char* problem;  // "" for valid
  } cases[] = {
      {"HTTP://X.Example:80/b", ""},
      {"http://x.example:8080/b", "is not on http://x.example"},
      {"http://x.example/a%20b", ""},
      {"http://x.example/a b", "holds byte 0x20, which a URL must percent-encode"},
      {"http://x.example/\xC3\xA9", "holds byte 0xC3"},
      {"http://x.example/a%zz", "holds '%'"},
      {"http://x.example/a\"b", "holds '\"'"},
      // Hosts and ports that are none, as --server refuses them.
      {"http://x.example:99999/b", "loc 'http://x.example:99999/b' has port 99999, outside 1"},
      {"http://x..example/b", "has an empty label in its host"},
      {"http://xn--zz.example/b", "has a host label 'xn--zz' that IDNA refuses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    std::string second = c.second;
    // Parsing turns &quot; back into a quote, so the check meets the bare character in the URL.
    if (second.find('"') != std::string::npos) second.replace(second.find('"'), 1, "&quot;");
    const std::string file = dir.Write("s.xml", "<urlset " + kNs +
                                                    "><url><loc>http://x.example/a"
                                                    "</loc></url><url><loc>" +
                                                    second + "</loc></url></urlset>");
    const CheckResult result = CheckSitemap(file, 0);
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(result.problems.empty()) << testing::PrintToString(result.problems);
    } else {
      EXPECT_TRUE(Holds(result, c.problem)) << testing::PrintToString(result.problems);
    }
  }
}

// Exceeding the size limit makes the file invalid, not unreadable, and the check must find that
// out without holding the expanded text.
TEST(SitemapCheckTest, AHugeGzipIsReadAsAStreamAndStoppedAtTheLimit) {
  // 59 MB of XML in a few hundred KB of gzip: past the protocol's limit, so invalid, and
  // read in a buffer's worth of memory.
  TempDir dir;
  const std::string bomb = dir / "bomb.xml.gz";
  // Each repeated line has 41 bytes with its newline, so 1,400,000 of them come to 57,400,000,
  // above the limit of 52,428,800. The status is that of gzip, the last command of the pipe.
  ASSERT_EQ(Shell("( printf \"<urlset " + kNs +
                  ">\\n\"; yes '<url><loc>http://x.example/a"
                  "</loc></url>' | head -n 1400000; printf '</urlset>\\n' ) | gzip -9 > " +
                  Quote(bomb))
                .first,
            0);
  // The check gets its own process because peak memory never goes down again: measured in this
  // one, it would include whatever earlier tests had used.
  const pid_t child = fork();
  if (child == 0) {
    const CheckResult result = CheckSitemap(bomb, std::time(nullptr));
    // An expectation that failed in the child would not reach the parent's results, so the outcome
    // travels as the exit status. _exit also skips destructors and exit handlers, which belong to
    // the parent; it still needs the file below.
    _exit(Holds(result, "more than 52428800 bytes") && result.readable ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the resource usage of this one child together with its status. Linux gives
  // ru_maxrss in KiB, so the bound of 100 * 1024 below is 100 MiB.
  wait4(child, &status, 0, &usage);
  // WEXITSTATUS means something only for a child that exited by itself, so one ended by a signal
  // has to stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory aside, so only a plain build shows the true peak.
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak KiB";
#endif
  EXPECT_EQ(RunCli({"--check", bomb}, MemoryFileSystem().Factory()).status, kExitAborted);
}

}  // namespace
}  // namespace crear

// Tests of app/sitemap_page.{h,cc}, and of --html through the command line.
#include "app/sitemap_page.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

// Counts every place where what begins, overlaps included, because the search resumes one
// character past each hit: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// Three entries make a single page, and the test checks its markup piece by piece: escaping,
// dates, fallback names, folder counts and list nesting.
TEST(SitemapPageTest, EntriesByFolderWithTitlesDatesAndCountsAndNothingFromOutside) {
  const std::vector<PageEntry> entries = {
      {"http://x.example/", "/index.html", "Home & <away>", "2024-05-06T07:08:09Z", "ca"},
      {"http://x.example/docs/a.html", "/docs/a.html", std::nullopt, "", std::nullopt},
      {"http://x.example/docs/deep/b.html", "/docs/deep/b.html", "B", "2024-01-02T00:00:00Z",
       std::nullopt},
  };
  // Each element pairs a file's path with its HTML, so second is the page text. The size is
  // asserted first because indexing an empty list would be undefined.
  const auto pages = SitemapPages(entries, "/out/map.html", "http://x.example");
  ASSERT_EQ(pages.size(), 1u);
  const std::string& html = pages[0].second;
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  // The title's & and angle brackets must come out as entities. The datetime attribute keeps the
  // full stamp, while the reader sees only the day, 2024-05-06.
  EXPECT_NE(html.find("<li><a href=\"http://x.example/\">Home &amp; &lt;away&gt;</a> "
                      "<time datetime=\"2024-05-06T07:08:09Z\">2024-05-06</time></li>"),
            std::string::npos);
  // The entry's date is empty too, so the closing </li> must follow the link directly, with no
  // time element between.
  EXPECT_NE(html.find("<a href=\"http://x.example/docs/a.html\">a.html</a></li>"),
            std::string::npos);  // no title: its file name
  // A folder's count takes in its subfolders: a.html directly in docs/ plus b.html in docs/deep/
  // gives 2.
  EXPECT_NE(html.find("<span>docs/</span> <span class=\"count\">(2 pages)</span>"),
            std::string::npos);
  // One page takes the singular, "1 page".
  EXPECT_NE(html.find("<span>deep/</span> <span class=\"count\">(1 page)</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>3 pages of"), std::string::npos);
  // Each of these strings would make a browser fetch or run something beyond the page's own
  // markup, so none may appear. Plain links use href= and don't match.
  for (const char* outside : {"<script", "src=", "<link", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  // Nested folders open nested lists, so a list left unclosed in docs/ or deep/ would make the two
  // counts differ.
  EXPECT_EQ(Count(html, "<ul>"), Count(html, "</ul>"));
}

TEST(SitemapPageTest, PagesAndFilesApartLinksThatReadAlikeNamedAndTheSitesLanguage) {
  // Two pages declare the same language in different case, against one for en. The expected lang
  // is that majority's, in lower case. The .png and .txt entries are there to be counted as files.
  const std::vector<PageEntry> entries = {
      {"http://x.example/", "/index.html", "Home", "", "ca-ES"},
      {"http://x.example/a.html", "/a.html", "Home", "", "CA-es"},
      {"http://x.example/b.html", "/b.html", "Other", "", "en"},
      {"http://x.example/logo.png", "/logo.png", std::nullopt, "", std::nullopt},
      {"http://x.example/notes.txt", "/notes.txt", std::nullopt, "", std::nullopt},
      {"http://x.example/d/index.html", "/d/index.html", "Home", "", std::nullopt},
  };
  // The text is copied into a string, since the list it comes from is a temporary that ends with
  // this statement.
  const std::string html = SitemapPages(entries, "/out/map.html", "http://x.example")[0].second;
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"ca-es\"><head>")) << html;
  EXPECT_NE(html.find("<p>4 pages and 2 files of"), std::string::npos) << html;
  // Two of the root's read "Home": each shows its name; d/'s own is alone in its folder.
  EXPECT_NE(html.find("<a href=\"http://x.example/\">Home (index.html)</a>"), std::string::npos);
  // The name in brackets is the file's own, added only where a title repeats within one folder;
  // b.html's title is unique and stays bare.
  EXPECT_NE(html.find("<a href=\"http://x.example/a.html\">Home (a.html)</a>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"http://x.example/b.html\">Other</a>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"http://x.example/d/index.html\">Home</a>"), std::string::npos);
  EXPECT_NE(html.find("<span>d/</span> <span class=\"count\">(1 page)</span>"), std::string::npos);
  // No page declares a language: none.
  EXPECT_TRUE(SitemapPages({{"http://x.example/", "/index.html", "t", "", std::nullopt}},
                           "/out/map.html", "http://x.example")[0]
                  .second.starts_with("<!DOCTYPE html>\n<html><head>"));
}

// The 6001 entries are past the limit, so the first page keeps the top level and each top-level
// folder gets a numbered page of its own.
TEST(SitemapPageTest, PastFiveThousandEntriesOnePageATopLevelFolder) {
  std::vector<PageEntry> entries;
  // Numbers 0 to 2999 go under /a/ and 3000 to 5999 under /b/, so both folders hold 3000 entries
  // and no path repeats.
  for (int i = 0; i < 6000; ++i) {
    // Appended: g++ 12 warns falsely on "literal" + std::string&& at -O3 (-Wrestrict).
    std::string path = i < 3000 ? "/a/p" : "/b/p";
    path += std::to_string(i);
    entries.push_back({"http://x.example" + path, path, std::nullopt, "", std::nullopt});
  }
  // This entry lies in no folder, so it must stay on the first page after the split.
  entries.push_back({"http://x.example/top.html", "/top.html", "Top", "", std::nullopt});
  const auto pages = SitemapPages(entries, "/out/map.html", "http://x.example");
  // The first page, one for a/ and one for b/.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].first, "/out/map-1.html");
  // The link is relative, map-1.html rather than /out/map-1.html, so the pages still find each
  // other when moved together. The paths have no extension, which is why they count as files and
  // not pages.
  EXPECT_NE(pages[0].second.find("<a href=\"map-1.html\">a/</a> <span class=\"count\">(3000 "
                                 "files)</span>"),
            std::string::npos);
  EXPECT_NE(pages[0].second.find(">Top</a>"), std::string::npos);
  // Exactly b/'s 3000 entries: one lost, or one of a/'s strayed in, would change the number.
  EXPECT_EQ(Count(pages[2].second, "<li><a href="), 3000u);
}

// The site is held in memory, but the page is written to the real disk, hence the temporary
// folder.
TEST(SitemapPageTest, TheCommandLineWritesThePageWithThePagesTitles) {
  MemoryFileSystem site;
  site.AddFile("/site/index.html", "<html><head><title> The   home </title></head><body>x");
  site.AddFile("/site/docs/guide.html", "<title>Guide</title>");
  site.AddFile("/site/docs/notes.pdf");
  TempDir dir;
  const CliResult r =
      RunCli({"--server=http://x.example", "--dir=/site", "--html", dir / "map.html", "-q"},
             site.Factory());
  ASSERT_EQ(r.status, kExitDone) << r.err;
  const std::string html = Slurp(dir / "map.html");
  // Runs of spaces in the title shrink to one, and those at its ends are dropped.
  EXPECT_NE(html.find(">The home</a>"), std::string::npos) << html;
  EXPECT_NE(html.find(">Guide</a>"), std::string::npos);
  EXPECT_NE(html.find(">notes.pdf</a>"), std::string::npos);
  // Asking for the HTML page must not replace the XML sitemap, which still goes to standard
  // output.
  EXPECT_NE(r.out.find("<loc>http://x.example/index.html</loc>"), std::string::npos);
}

// Under folder URLs a folder's index page is its folder's URL: it is listed in the folder
// above, under its folder's name, not as a folder of one page.
TEST(SitemapPageTest, AFoldersIndexPageStandsInTheFolderAboveUnderFolderUrls) {
  MemoryFileSystem site;
  // One date for every file lets a single time string serve all the entries expected below.
  const DateTime date{2024, 1, 2, 0, 0, 0};
  site.AddFile("/site/index.html", "<title>Home</title>", date);
  site.AddFile("/site/docs/index.html", "", date);
  site.AddFile("/site/docs/a.html", "", date);
  site.AddFile("/site/guide-01/index.html", "<title>Guide one</title>", date);
  site.AddFile("/site/guide-02/index.html", "", date);
  TempDir dir;
  // All three options must give the same page, but for the address of docs/a.html. Each round
  // writes map.html anew.
  for (const char* shape : {"--urls=folders", "--urls=clean", "--index-urls"}) {
    SCOPED_TRACE(shape);
    const CliResult r = RunCli(
        {"--server=http://x.example", "--dir=/site", shape, "--html", dir / "map.html", "-q"},
        site.Factory());
    ASSERT_EQ(r.status, kExitDone) << r.err;
    const std::string html = Slurp(dir / "map.html");
    const std::string time = " <time datetime=\"2024-01-02T00:00:00Z\">2024-01-02</time></li>\n";
    // Clean URLs drop the extension from the address only: the link still reads a.html, the file's
    // name.
    const std::string a = std::string_view(shape) == "--urls=clean" ? "docs/a" : "docs/a.html";
    // One unbroken string checks order as well as content: the index pages come first, then the
    // folder. docs/ counts 1 page because its index already stands above, and the guide folders,
    // holding nothing but an index, get no folder entry. An index without a title reads as its
    // folder's name, such as guide-02/.
    EXPECT_NE(html.find("<p>5 pages of <a href=\"http://x.example\">http://x.example</a></p>\n"
                        "<ul>\n"
                        "<li><a href=\"http://x.example/\">Home</a>" +
                        time + "<li><a href=\"http://x.example/docs/\">docs/</a>" + time +
                        "<li><a href=\"http://x.example/guide-01/\">Guide one</a>" + time +
                        "<li><a href=\"http://x.example/guide-02/\">guide-02/</a>" + time +
                        "<li class=\"folder\"><span>docs/</span> <span class=\"count\">(1 "
                        "page)</span>\n<ul>\n<li><a href=\"http://x.example/" +
                        a + "\">a.html</a>" + time + "</ul></li>\n</ul>\n"),
              std::string::npos)
        << html;
  }
}

}  // namespace
}  // namespace crear

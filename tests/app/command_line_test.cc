#include "app/command_line.h"

#include "app/cli_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/settings/settings_file.h"
#include "platform/real_file_system.h"
#include "platform/threads.h"
#include "tests/support/git_repo.h"
#include "tests/support/loopback_http.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;

using Result = CliResult;

// With a start position of 0, rfind can match at the beginning only, so it does not search the
// rest of the text. An empty prefix matches any text: a table row that expects "" says nothing
// about what was printed.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The line for a field that is given but empty, as in "--server=". An option that is absent
// altogether gets a different message, "--server is required", so the two cases must stay apart in
// the parser.
const std::string kWarning =
    "crear-sitemap-cli: Heu de proporcionar el directori local i el servidor web!\n";

// One item of each fate: index.html is listed, style.css is refused as an item, and logs/ is
// refused as a folder. The page inside logs/ is not counted as a second refused item, because a
// refused folder is not entered.
TEST(CommandLineTest, WritesTheSitemapOfARealFolderAndASummary) {
  TempDir dir;
  dir.Write("site/index.html", "<p>hi</p>");
  dir.Write("site/style.css");
  dir.Write("site/logs/a.html");
  const Result r = RunCli({"--server", "http://www.example.cat", "--dir", dir / "site"},
                          RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_TRUE(StartsWith(r.out, "<?xml version='1.0' encoding='UTF-8'?>\r\n"));
  EXPECT_NE(r.out.find("<url><loc>http://www.example.cat/index.html</loc><lastmod>"),
            std::string::npos);
  // The last 11 characters are the 9 of </urlset> and the line end \r\n, so this shows that the
  // document was closed and that nothing follows it.
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "</urlset>\r\n");
  EXPECT_TRUE(
      StartsWith(r.err, "crear-sitemap-cli: 1 entry written; 1 item and 1 folder refused; "))
      << r.err;
}

// Each row is one command line with its status and the start of its message. The --protocol row
// gives neither --server nor --dir and still gets the message on the protocol, so a bad value is
// reported before a required option is missed. The upper-case HTTPS row with an IPv6 host and a
// port shows what the URL check must go on accepting.
TEST(CommandLineTest, ExitStatusesForUsageEmptyFieldsAndFailures) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  const struct {
    std::vector<std::string> args;
    int status;
    // Only the start is compared, which lets a row stop before wording that comes from elsewhere
    // or is of no interest here. In the row with a tab, the message must already show it as \x09,
    // since the server's text is quoted back to the terminal.
    std::string err_starts;
  } cases[] = {
      {{"--server=http://x", "--dir=/site", "-q"}, kExitDone, ""},
      {{"--server", "http://x"}, kExitUsage, "crear-sitemap-cli: --dir is required (try --help)\n"},
      {{"--dir", "/site"}, kExitUsage, "crear-sitemap-cli: --server is required (try --help)\n"},
      {{"--server=", "--dir=/site"}, kExitUsage, kWarning},
      {{"--colour"},
       kExitUsage,
       "crear-sitemap-cli: The following argument was not expected: --colour"},
      {{"--server=http://x", "--dir=/site", "stray"},
       kExitUsage,
       "crear-sitemap-cli: The following argument was not expected: stray"},
      {{"--protocol", "1.0"}, kExitUsage, "crear-sitemap-cli: --protocol: takes 0.84 or 0.9"},
      {{"--server=http://x", "--dir=/site", "--config", "/none.toml"},
       kExitUsage,
       "crear-sitemap-cli: settings refused: No such file or directory: /none.toml"},
      {{"--server", "http://x", "--dir", "/missing"},
       kExitAborted,
       "crear-sitemap-cli: Error Inesperado: 2 Generado Por MemoryFileSystem -> No such file or "
       "directory: /missing\n"},
      // The server must be a URL a crawler can use.
      {{"--server", " ", "--dir", "/site"}, kExitUsage, "crear-sitemap-cli: --server ' ' "},
      {{"--server", "-", "--dir", "/site"}, kExitUsage, "crear-sitemap-cli: --server '-' is not"},
      {{"--server", "www.example.cat", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'www.example.cat' is not an absolute http or https URL"},
      {{"--server", "\t", "--dir", "/site"}, kExitUsage, "crear-sitemap-cli: --server '\\x09' "},
      {{"--server", "ftp://x", "--dir", "/site"}, kExitUsage, "crear-sitemap-cli: --server 'ftp"},
      {{"--server", "http://", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://' has no host"},
      {{"--server", "http://a b", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://a b' holds"},
      {{"--server", "HTTPS://[::1]:8080/x", "--dir", "/site", "-q"}, kExitDone, ""},
      {{"--server", "http://x.cat:99999", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://x.cat:99999' has port 99999, outside 1 to 65535"},
      {{"--server", "http://www.example.cat\\evil.com", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://www.example.cat\\evil.com' has a host holding "
       "'\\'"},
      {{"--server", "http://a..b", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://a..b' has an empty label"},
      {{"--server", "http://xn--zz.cat", "--dir", "/site"},
       kExitUsage,
       "crear-sitemap-cli: --server 'http://xn--zz.cat' has a host label 'xn--zz' that IDNA "
       "refuses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = RunCli(c.args, fs.Factory());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE(StartsWith(r.err, c.err_starts)) << r.err;
    // A run that is refused or stopped must leave standard output empty, so that a shell
    // redirection never receives half a sitemap. The runs that end well write the sitemap there,
    // so they are left out of this check.
    if (c.status != kExitDone) {
      EXPECT_EQ(r.out, "") << c.args[0];
    }
  }
}

TEST(CommandLineTest, QuietReportsOnlyErrors) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  // The terminal flag is true here, so an empty standard error shows that --quiet silences the
  // progress line as well as the summary.
  EXPECT_EQ(RunCli({"--server=http://x", "--dir=/site", "--quiet"}, fs.Factory(), true).err, "");
  // An error is still printed under -q; otherwise a quiet run from a scheduler would fail without
  // a word.
  EXPECT_NE(RunCli({"--server=http://x", "--dir=/nowhere", "-q"}, fs.Factory()).err, "");
}

TEST(CommandLineTest, FieldsKeepTheirBlanks) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  // A folder of blanks is a folder name like any other: it is looked up as typed.
  const Result r = RunCli({"--server", " http://x/ ", "--dir", " "}, fs.Factory());
  // The folder named by one blank is looked up and not found, which is a failure of the run and
  // not a usage error. The message ends with that blank, hence the two spaces before the line end
  // in the text searched for below.
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_NE(r.err.find("No such file or directory:  \n"), std::string::npos);
  const Result ok = RunCli({"--server", " http://x/ ", "--dir", "/site"}, fs.Factory());
  EXPECT_NE(ok.out.find("<loc>http://x/a.html</loc>"), std::string::npos);
}

TEST(CommandLineTest, OnErrorIgnoreCompletesWithWhatTheWalkReachedAndExitsThree) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a/one.html");
  fs.AddFile("/site/b/two.html");
  fs.AddFile("/site/c/three.html");
  fs.FailNext(Call::kFiles, "/site/b", 1, {13, "FileSystem", "Permission denied: /site/b"});
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--on-error=ignore"}, fs.Factory());
  EXPECT_EQ(r.status, kExitFailuresPassedOver);
  EXPECT_TRUE(StartsWith(r.err,
                         "crear-sitemap-cli: Error Inesperado: 13 Generado Por FileSystem -> "
                         "Permission denied: /site/b\n"));
  EXPECT_NE(r.out.find("/a/one.html"), std::string::npos);
  EXPECT_EQ(r.out.find("/c/three.html"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "</urlset>\r\n");
  // Said before the summary, since the counts speak only of what the walk reached.
  EXPECT_NE(r.err.find("crear-sitemap-cli: the walk ended at the failure above (--on-error "
                       "ignore): the folders it had not reached are not listed\n"
                       "crear-sitemap-cli: 1 entry written"),
            std::string::npos)
      << r.err;

  fs.FailNext(Call::kFiles, "/site/b");
  const Result aborted =
      RunCli({"--server=http://x", "--dir=/site", "--on-error", "abort"}, fs.Factory());
  EXPECT_EQ(aborted.status, kExitAborted);
  EXPECT_EQ(aborted.out, "");
}

TEST(CommandLineTest, OnErrorSkipLeavesOutWhatFailedWalksOnAndExitsThree) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a/one.html");
  fs.AddFile("/site/b/two.html");
  fs.AddFile("/site/c/three.html");
  fs.AddFile("/site/c/four.html");
  // Two kinds of failure in one run: a folder whose files cannot be listed and a file whose date
  // cannot be read. The first loses what the folder holds, the second only the file itself.
  fs.FailNext(Call::kFiles, "/site/b", 1, {13, "FileSystem", "Permission denied: /site/b"});
  fs.FailNext(Call::kDate, "/site/c/four.html", 1,
              {75, "FileSystem", "Bad date: /site/c/four.html"});
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--on-error=skip"}, fs.Factory());
  EXPECT_EQ(r.status, kExitFailuresPassedOver);
  // The skipped folder and the skipped file are both counted as items, which gives 2 items
  // skipped. The entries are one.html and three.html, and nothing counts as refused, since a
  // refusal is a rule's decision and not a failure.
  EXPECT_TRUE(StartsWith(r.err,
                         "crear-sitemap-cli: skipped: Permission denied: /site/b\n"
                         "crear-sitemap-cli: skipped: Bad date: /site/c/four.html\n"
                         "crear-sitemap-cli: 2 entries written; 0 items and 0 folders refused; "
                         "2 items skipped; "))
      << r.err;
  EXPECT_NE(r.out.find("/a/one.html"), std::string::npos);
  // Unlike ignore, skip carries on after b/ fails: a page of c/ is listed, and only its neighbour
  // with the bad date is left out.
  EXPECT_NE(r.out.find("/c/three.html"), std::string::npos);
  EXPECT_EQ(r.out.find("two.html"), std::string::npos);

  // The root itself cannot be skipped: the run stops.
  const Result missing =
      RunCli({"--server=http://x", "--dir=/nowhere", "--on-error=skip"}, fs.Factory());
  EXPECT_EQ(missing.status, kExitAborted);
  EXPECT_EQ(missing.out, "");
}

TEST(CommandLineTest, RootThatCouldNotBeListedReplacesNothing) {
  TempDir dir;
  const std::string file = dir.Write("sitemap.xml", "good sitemap");
  // No choice of --on-error may turn an unlistable root into an empty sitemap, because that would
  // replace a good file with one that lists no page. The status is therefore that of an aborted
  // run in all three cases.
  for (const char* on_error : {"ignore", "skip", "abort"}) {
    SCOPED_TRACE(on_error);
    const Result r = RunCli({"--server=http://x", "--dir=" + (dir / "missing"), "-o", file,
                             std::string("--on-error=") + on_error},
                            RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitAborted);
    EXPECT_EQ(Slurp(file), "good sitemap");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLineTest, MessagesShowControlCharactersEscaped) {
  MemoryFileSystem fs;
  fs.AddFolder("/site");
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows:
  // written in one piece, \x9b1 would be read as a single number. The folder name holds an escape
  // byte and a lone 0x9B, both of which a terminal might obey.
  const Result r = RunCli({"--server=http://x",
                           "--dir=/site/\x1b[2J\x9b"
                           "1m"},
                          fs.Factory());
  EXPECT_EQ(r.status, kExitAborted);
  // The raw escape byte must be gone from the whole of standard error; the next check then looks
  // for its readable form inside the path.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_NE(r.err.find("/site/\\x1b[2J\\x9b1m\n"), std::string::npos) << r.err;
}

TEST(CommandLineTest, LastmodPageDatesEachPageByItsHeadAndTheRestByTheFallback) {
  MemoryFileSystem fs;
  // The files written below share this one time, so 2023-03-04T05:06:07Z in an entry can only mean
  // that the fallback was used and not a date from the page.
  const DateTime file_time{2023, 3, 4, 5, 6, 7};
  // Builds a page around the given head elements. The title and the body are alike in all of them,
  // so that the date element is the only thing that decides an entry's lastmod.
  const auto page = [&](const std::string& name, const std::string& head) {
    fs.AddFile("/site/" + name, "<html><head><title>t</title>" + head + "</head><body>x",
               file_time);
  };
  page("a.html", "<meta property='article:modified_time' content='2024-05-06T07:08:09+02:00'>");
  page("b.html", "<script type='application/ld+json'>{\"dateModified\": \"2024-05-08\"}</script>");
  page("c.html", "<meta property='article:published_time' content='2021-01-01T00:00:00Z'>");
  page("d.html", "<meta property='article:modified_time' content='yesterday'>");
  page("e.html", "<meta property='og:updated_time' content='2999-01-01'>");
  fs.AddFile("/site/doc.pdf", "", file_time);
  const Result r =
      RunCli({"--server=http://x", "--dir=/site", "--lastmod=page", "--explain"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  // Spells out a whole entry as the sitemap should hold it. An empty lastmod stands for no
  // <lastmod> element at all, not for an empty one.
  const auto entry = [](const std::string& path, const std::string& lastmod) {
    return "<url><loc>http://x/" + path + "</loc>" +
           (lastmod.empty() ? "" : "<lastmod>" + lastmod + "</lastmod>") +
           "<priority>0.5</priority></url>\r\n";
  };
  // The six entries are joined and looked for as one string, which proves their order and that
  // nothing stands between them. The offset is worked out on the way: 07:08:09+02:00 becomes
  // 05:08:09Z. A date without a time, as in b.html, stays a date, and the year 2999 of e.html
  // leaves that entry with none.
  EXPECT_NE(
      r.out.find(entry("a.html", "2024-05-06T05:08:09Z") + entry("b.html", "2024-05-08") +
                 entry("c.html", "2021-01-01T00:00:00Z") + entry("d.html", "2023-03-04T05:06:07Z") +
                 entry("doc.pdf", "2023-03-04T05:06:07Z") + entry("e.html", "")),
      std::string::npos)
      << r.out;
  // Each dated page has a line naming the element that gave its date. The one for e.html is still
  // printed though its date is then dropped, and the warning says why.
  for (const char* line :
       {"dated a.html by its article:modified_time\n", "dated b.html by its JSON-LD dateModified\n",
        "dated c.html by its article:published_time\n",
        "dated d.html by the fallback: its head gives no date\n",
        "dated e.html by its og:updated_time\n",
        "warning: dated in the future, so written without lastmod: "
        "/site/e.html\n"}) {
    EXPECT_NE(r.err.find(std::string("crear-sitemap-cli: ") + line), std::string::npos)
        << line << r.err;
  }
  // The PDF takes its file time in the sitemap, but as it is no page with a head, --explain has
  // nothing to say about it.
  EXPECT_EQ(r.err.find("doc.pdf"), std::string::npos) << r.err;
  // The fallback as the settings say.
  fs.AddFile("/site/crear-sitemap.toml", "lastmod = \"page\"\nlastmod_fallback = \"none\"\n");
  // No --lastmod is given this time, so the mode and the fallback both come from the settings
  // file. With the fallback "none", the page without a usable date and the PDF lose their lastmod.
  const Result none = RunCli({"--server=http://x", "--dir=/site", "-q"}, fs.Factory());
  EXPECT_NE(none.out.find(entry("d.html", "") + entry("doc.pdf", "")), std::string::npos)
      << none.out;
}

TEST(CommandLineTest, APageDateNoSitemapCanCarryIsNoDateAndEarlyYearsHaveFourDigits) {
  const DateTime file_time{2023, 3, 4, 5, 6, 7};
  const struct {
    const char* head;
    const char* lastmod;
  } cases[] = {
      // Outside the years 1 to 9999: the next source, then the fallback.
      {"<meta property='article:modified_time' content='0000-01-01'>", "2023-03-04T05:06:07Z"},
      {"<meta property='article:modified_time' content='0001-01-01T00:00:00+01:00'>",
       "2023-03-04T05:06:07Z"},
      {"<meta property='article:modified_time' content='0000-01-01'>"
       "<meta property='article:published_time' content='2020-02-02'>",
       "2020-02-02"},
      // Before the year 1000, four digits all the same.
      {"<meta property='article:modified_time' content='0500-03-01'>", "0500-03-01"},
      {"<meta property='article:modified_time' content='0999-12-31T23:00:00-02:00'>",
       "1000-01-01T01:00:00Z"},
      {"<meta property='article:modified_time' content='0001-01-01T01:00:00+01:00'>",
       "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    MemoryFileSystem fs;
    fs.AddFile("/site/a.html", std::string("<html><head>") + c.head + "</head><body>x", file_time);
    const Result r = RunCli({"--server=http://x", "--dir=/site", "--lastmod=page"}, fs.Factory());
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_NE(r.out.find(std::string("<lastmod>") + c.lastmod + "</lastmod>"), std::string::npos)
        << r.out;
  }
}
TEST(CommandLineTest, TheSitesChromeIsLeftOutOfTheImagesOnASiteOfTwentyPagesOrMore) {
  const auto site = [](int pages) {
    MemoryFileSystem fs;
    for (int i = 0; i < pages; ++i) {
      // Appended: g++ 12 warns falsely on "literal" + std::string at -O3 (-Wrestrict).
      std::string name = "p";
      name += std::to_string(i);
      fs.AddFile("/site/" + name + ".html",
                 "<html><body><img src=/logo.png alt=Logo><img src=" + name + ".jpg alt=Photo>" +
                     (i % 2 == 0 ? "<img src=/half.png alt=Half>" : ""));
    }
    return fs;
  };
  MemoryFileSystem big = site(21);
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--images"}, big.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  // On every page: chrome. On 11 of 21: more than half, chrome too.
  EXPECT_EQ(r.out.find("/logo.png"), std::string::npos);
  EXPECT_EQ(r.out.find("/half.png"), std::string::npos);
  EXPECT_NE(r.out.find("<url><loc>http://x/p0.html</loc><lastmod>"), std::string::npos);
  EXPECT_NE(r.out.find("<image:image><image:loc>http://x/p0.jpg</image:loc></image:image></url>"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("; 32 images of the site's chrome left out (see image_chrome);"),
            std::string::npos)
      << r.err;
  // Kept, where the settings say so, and on a site too small to tell.
  big.AddFile("/site/crear-sitemap.toml", "image_chrome = false\n");
  EXPECT_NE(RunCli({"--server=http://x", "--dir=/site", "--images", "-q"}, big.Factory())
                .out.find("<image:loc>http://x/logo.png</image:loc>"),
            std::string::npos);
  MemoryFileSystem small = site(19);
  EXPECT_NE(RunCli({"--server=http://x", "--dir=/site", "--images", "-q"}, small.Factory())
                .out.find("<image:loc>http://x/logo.png</image:loc>"),
            std::string::npos);
}

TEST(CommandLineTest, TheRootsNotFoundPageIsLeftOutUnlessTheSettingsListIt) {
  MemoryFileSystem fs;
  fs.AddFile("/site/404.html");
  fs.AddFile("/site/docs/404.html");  // a page of the site's, which only the root's is not
  fs.AddFile("/site/a.html");
  // A multilingual site's language folders have theirs too.
  for (const char* folder : {"ca", "pt-BR", "zh-hant", "es-419"}) {
    fs.AddFile(std::string("/site/") + folder + "/404.html");
  }
  fs.AddFile("/site/ca/more/404.html");  // not a language folder's own
  fs.AddFile("/site/cat/404.html");
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--explain"}, fs.Factory());
  EXPECT_NE(r.err.find("crear-sitemap-cli: left out 404.html: not-found page\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("crear-sitemap-cli: left out ca/404.html: not-found page\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("left out by rule: 5 not-found page"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("<loc>http://x/404.html</loc>"), std::string::npos);
  EXPECT_EQ(r.out.find("<loc>http://x/zh-hant/404.html</loc>"), std::string::npos);
  for (const char* listed : {"docs/404.html", "ca/more/404.html", "cat/404.html"}) {
    EXPECT_NE(r.out.find(std::string("<loc>http://x/") + listed + "</loc>"), std::string::npos)
        << listed;
  }
  fs.AddFile("/site/crear-sitemap.toml", "not_found_page = false\n");
  EXPECT_NE(RunCli({"--server=http://x", "--dir=/site"}, fs.Factory())
                .out.find("<loc>http://x/404.html</loc>"),
            std::string::npos);
}

// A URL shape that contradicts what the pages say of themselves is named: a site of clean
// URLs read with --urls folders --canonical loses its pages, and says which shape fits.
TEST(CommandLineTest, AUrlShapeThatThePagesContradictIsNamed) {
  MemoryFileSystem fs;
  for (const char* page : {"about", "contact", "team"}) {
    fs.AddFile(std::string("/site/") + page + ".html",
               std::string("<link rel=canonical href=\"/") + page + "\">");
  }
  fs.AddFile("/site/copy.html", "<link rel=canonical href=\"/about\">");  // another page's
  fs.AddFile("/site/blog/index.html", "<link rel=canonical href=\"http://x/blog/\">");
  const std::string warning =
      "crear-sitemap-cli: warning: 3 of the 4 pages left out as canonical name themselves at "
      "the URL that --urls clean gives them (about.html at http://x/about): with --urls clean "
      "they are listed\n";
  Result r =
      RunCli({"--server=http://x", "--dir=/site", "--urls=folders", "--canonical"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("<loc>http://x/blog/</loc>"), std::string::npos);
  // With the shape that fits, they are listed and nothing is said.
  r = RunCli({"--server=http://x", "--dir=/site", "--urls=clean", "--canonical"}, fs.Factory());
  EXPECT_NE(r.out.find("<loc>http://x/about</loc>"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("name themselves"), std::string::npos) << r.err;
  // Half or fewer: the pages' own choice, not the shape's fault.
  fs.AddFile("/site/copy2.html", "<link rel=canonical href=\"/about\">");
  fs.AddFile("/site/copy3.html", "<link rel=canonical href=\"/about\">");
  r = RunCli({"--server=http://x", "--dir=/site", "--urls=folders", "--canonical"}, fs.Factory());
  EXPECT_EQ(r.err.find("name themselves"), std::string::npos) << r.err;
}

// The IndexNow key's file is never an entry, whether or not the run pushes: a preview to
// standard output, a run whose endpoint is commented out, a key file elsewhere.
TEST(CommandLineTest, TheIndexNowKeysFileIsNeverListed) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    std::string settings;
    std::string key_file;  // its path on the site
  } cases[] = {
      {"at the root", "indexnow_key = \"" + key + "\"\n# indexnow = \"https://x.example/\"\n",
       key + ".txt"},
      {"where the settings put it",
       "indexnow_key = \"" + key + "\"\nindexnow_key_location = \"/keys/mine.txt\"\n",
       "keys/mine.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFile("/site/a.html");
    fs.AddFile("/site/" + key + ".txt", key);
    fs.AddFile("/site/keys/mine.txt", key);
    fs.AddFile("/site/crear-sitemap.toml", c.settings);
    const Result r = RunCli({"--server=http://x", "--dir=/site", "--explain"}, fs.Factory());
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(r.out.find("<loc>http://x/" + c.key_file + "</loc>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<loc>http://x/a.html</loc>"), std::string::npos);
    EXPECT_NE(r.err.find("left out " + c.key_file + ": IndexNow key\n"), std::string::npos)
        << r.err;
  }
}

TEST(CommandLineTest, AFolderWordInsideALongerNameIsSaidOnceAWord) {
  MemoryFileSystem fs;
  // Four paths hold "logs" within a longer name (blogs, catalogs, a/weblogs, b/backlogs) and two
  // hold "temp" (templates, contemporary-art). The folders "logs" and "TEMP" match a word exactly,
  // the latter without regard to case, and must not be counted in the warnings.
  for (const char* folder : {"blogs", "catalogs", "templates", "contemporary-art", "logs",
                             "a/weblogs", "b/backlogs", "TEMP"}) {
    fs.AddFile("/site/" + std::string(folder) + "/p.html");
  }
  fs.AddFile("/site/index.html");
  const Result r = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone);
  // Named as the walk meets them; "logs" and "TEMP" themselves are what the words mean.
  EXPECT_TRUE(StartsWith(r.err,
                         "crear-sitemap-cli: warning: left out 4 folders whose path holds 'logs' "
                         "(a/weblogs/, b/backlogs/, blogs/, ...); set folder_words to keep them\n"
                         "crear-sitemap-cli: warning: left out 2 folders whose path holds 'temp' "
                         "(contemporary-art/, templates/); set folder_words to keep them\n"))
      << r.err;
  // With folder words of the site's own, the site meant them.
  fs.AddFile("/site/crear-sitemap.toml", "folder_words = [\"logs\"]\n");
  // The same folders are there, but the settings now name their own words. A site that chose
  // "logs" itself is not told that the word also takes in blogs/.
  const Result own = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory());
  EXPECT_EQ(own.err.find("warning"), std::string::npos) << own.err;
}

TEST(CommandLineTest, WhatNeedsTheNewProtocolTakesItWhereNoneIsNamed) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html", "<html lang=ca><head><title>t</title></head><body><img src=i.png>");
  // Images are asked for and no protocol is named, so the run moves to 0.9 by itself and says so.
  // The status stays that of a good run, since the line is a warning.
  const Result images = RunCli({"--server=http://x", "--dir=/site", "--images"}, fs.Factory());
  EXPECT_EQ(images.status, kExitDone) << images.err;
  EXPECT_TRUE(StartsWith(images.err,
                         "crear-sitemap-cli: warning: the sitemap uses protocol 0.9, which images "
                         "(image:image) needs; name it (protocol = \"0.9\", or --protocol 0.9) "
                         "to say so\n"))
      << images.err;
  EXPECT_NE(images.out.find("<image:loc>http://x/i.png</image:loc>"), std::string::npos);
  // Named, no line; named old, refused.
  const Result named =
      RunCli({"--server=http://x", "--dir=/site", "--images", "--protocol=0.9"}, fs.Factory());
  EXPECT_EQ(named.err.find("protocol"), std::string::npos) << named.err;
  // An explicit 0.84 is not raised behind the user's back: it contradicts --images, and the run is
  // refused as a usage error.
  EXPECT_EQ(
      RunCli({"--server=http://x", "--dir=/site", "--images", "--protocol=0.84"}, fs.Factory())
          .status,
      kExitUsage);
}

TEST(CommandLineTest, APageReadOnlyInPartIsNamedWithExplain) {
  MemoryFileSystem fs;
  std::string deep = "<html><head><title>t</title></head><body>";
  // The markup before the first <div> is 41 bytes long, and each <div> has 5. Reading stops after
  // 512 of the 600, at 41 + 512 * 5 = 2601, the byte named in the message below. Changing the
  // opening markup changes that number.
  for (int i = 0; i < 600; ++i) deep += "<div>";
  fs.AddFile("/site/deep.html", deep);
  fs.AddFile("/site/plain.html", "<html><head><title>t</title></head><body><p>x</p>");
  const Result explained =
      RunCli({"--server=http://x", "--dir=/site", "--protocol", "0.9", "--images", "--explain"},
             fs.Factory());
  EXPECT_EQ(explained.status, kExitDone);
  EXPECT_NE(explained.err.find("crear-sitemap-cli: page read only up to byte 2601, past elements "
                               "nested more than 512 deep: /site/deep.html\n"),
            std::string::npos)
      << explained.err;
  EXPECT_EQ(explained.err.find("plain.html"), std::string::npos) << explained.err;
  // A page read in part still gets its entry; only what lies beyond the bound is lost to the run.
  EXPECT_NE(explained.out.find("<loc>http://x/deep.html</loc>"), std::string::npos);
  // The head alone is read as far as it goes, which is short of the bound.
  const Result quiet =
      RunCli({"--server=http://x", "--dir=/site", "--robots", "--explain"}, fs.Factory());
  EXPECT_EQ(quiet.err.find("page read"), std::string::npos) << quiet.err;
}

TEST(CommandLineTest, LeavesOutUrlsLongerThanTheProtocolAllows) {
  MemoryFileSystem fs;
  const std::string name(3000, 'n');
  fs.AddFile("/site/" + name + ".html");
  fs.AddFile("/site/a.html");
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--explain"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_TRUE(StartsWith(r.err,
                         "crear-sitemap-cli: warning: left out, as its URL has 3014 characters "
                         "(the protocol allows 2048): /site/" +
                             name + ".html\n"))
      << r.err.substr(0, 200);
  // The page is also counted in the summary by rule, so the loss shows there as well as in the
  // warning of its own.
  EXPECT_NE(r.err.find("left out by rule: 1 URL too long;"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(name), std::string::npos);
  EXPECT_NE(r.out.find("<loc>http://x/a.html</loc>"), std::string::npos);
}

TEST(CommandLineTest, OutputReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  dir.Write("site/a.html");
  const std::string file = dir.Write("sitemap.xml", "old");
  // The mode is set outright, as the one the file was created with depends on the umask. The check
  // after the run then shows that replacing the file kept 0644.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const std::vector<std::string> args = {"--server=http://x", "--dir=" + (dir / "site"), "-o",
                                         file};

  const Result r = RunCli(args, RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitDone);
  // With -o the sitemap goes to the file alone, and standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Slurp(file).find("<loc>http://x/a.html</loc>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A run that aborts leaves the file as it was; so does a file that cannot be written.
  dir.Write("sitemap.xml", "old");
  const Result aborted = RunCli({"--server=http://x", "--dir=" + (dir / "none"), "--output", file},
                                RealFileSystemFactory());
  EXPECT_EQ(aborted.status, kExitAborted);
  EXPECT_EQ(Slurp(file), "old");
  // The folders of the output path do not exist. They are not created on the user's behalf: the
  // run ends as aborted and names the sitemap as what could not be written.
  const Result unwritable =
      RunCli({"--server=http://x", "--dir=" + (dir / "site"), "-o", dir / "no/such/dir/s.xml"},
             RealFileSystemFactory());
  EXPECT_EQ(unwritable.status, kExitAborted);
  EXPECT_TRUE(StartsWith(unwritable.err, "crear-sitemap-cli: cannot write the sitemap: "));
  // Counting what is in the folder catches a temporary file left behind by any of the three runs,
  // the failed ones included.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
            2);  // site, sitemap.xml
}

TEST(CommandLineTest, OutputFollowsLinksWritesDevicesInPlaceAndKeepsTheOwner) {
  TempDir dir;
  dir.Write("site/a.html");
  const std::string site = "--dir=" + (dir / "site");
  // A link is followed: the file it leads to is replaced, the link stays.
  const std::string real = dir.Write("real.xml", "old");
  // The link's target is relative, so it is resolved from the folder the link is in and not from
  // the working directory of the test.
  std::filesystem::create_symlink("real.xml", dir / "link.xml");
  EXPECT_EQ(
      RunCli({"--server=http://x", site, "-q", "-o", dir / "link.xml"}, RealFileSystemFactory())
          .status,
      kExitDone);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
  EXPECT_NE(Slurp(real).find("<loc>http://x/a.html</loc>"), std::string::npos);
  // A device is written to, never replaced.
  EXPECT_EQ(
      RunCli({"--server=http://x", site, "-q", "-o", "/dev/null"}, RealFileSystemFactory()).status,
      kExitDone);
  struct stat st {};
  // If the output had been renamed over /dev/null, it would now be a regular file; it must still
  // be a character device.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // "-" is standard output.
  const Result dash = RunCli({"--server=http://x", site, "-q", "-o", "-"}, RealFileSystemFactory());
  EXPECT_NE(dash.out.find("<loc>http://x/a.html</loc>"), std::string::npos);
  // A name of 250 bytes, legal, leaves room for no suffix: the temporary name is its own.
  const std::string long_name = dir / (std::string(246, 'n') + ".xml");
  EXPECT_EQ(
      RunCli({"--server=http://x", site, "-q", "-o", long_name}, RealFileSystemFactory()).status,
      kExitDone);
  EXPECT_NE(Slurp(long_name).find("</urlset>"), std::string::npos);
  // Owner, group and mode stay, so that the web server can still read the file.
  if (geteuid() == 0) {
    const std::string served = dir.Write("served.xml", "old");
    ASSERT_EQ(chown(served.c_str(), 33, 33), 0);
    ASSERT_EQ(chmod(served.c_str(), 0640), 0);
    EXPECT_EQ(
        RunCli({"--server=http://x", site, "-q", "-o", served}, RealFileSystemFactory()).status,
        kExitDone);
    ASSERT_EQ(stat(served.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 33u);
    EXPECT_EQ(st.st_gid, 33u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

TEST(CommandLineTest, WarnsPastTheProtocolsLimits) {
  MemoryFileSystem fs;
  // The loop includes 50'000 itself, so there are 50001 files, one more than a sitemap may list.
  // --no-split keeps them in one file, which is what makes the limit worth a warning.
  for (int i = 0; i <= 50'000; ++i) fs.AddFile("/many/p" + std::to_string(i) + ".html");
  TempDir dir;
  const Result many =
      RunCli({"--server=http://x", "--dir=/many", "--no-split", "-o", dir / "a.xml"}, fs.Factory());
  EXPECT_EQ(many.status, kExitDone);
  EXPECT_TRUE(StartsWith(
      many.err,
      "crear-sitemap-cli: warning: 50001 entries; one sitemap file may hold 50000 at most\n"))
      << many.err;
  // 30,000 entries of nearly 2,048 bytes each.
  for (int i = 0; i < 30'000; ++i) fs.AddFile("/long/p" + std::to_string(i) + ".html");
  // The server part is 9 + 2020 = 2029 characters long. With a file name of at most 11 and a slash
  // the URL stays under 2048, so no entry is dropped for its length, while 30,000 of them come to
  // over 61 million bytes. Only the size limit is passed, not the one on entries.
  const std::string server = "http://x/" + std::string(2'020, 'p');
  const Result big = RunCli(
      {"--server=" + server, "--dir=/long", "--no-split", "-o", dir / "b.xml"}, fs.Factory());
  EXPECT_EQ(big.status, kExitDone);
  EXPECT_NE(big.err.find("bytes; one sitemap file may hold 52428800 at most\n"), std::string::npos);
  EXPECT_EQ(big.err.find("entries; one sitemap"), std::string::npos);
}

TEST(CommandLineTest, ProgressOnlyOnATerminalAndClearedAtTheEnd) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  const Result terminal = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory(), true);
  // A carriage return and the escape sequence ESC [ K go back to the start of the line and erase
  // it. They come before the progress line and again before the summary, so that the summary does
  // not run on after leftover text.
  EXPECT_TRUE(
      StartsWith(terminal.err,
                 "\r\033[Kcrear-sitemap-cli: scanned 1 folder, 1 item\r\033[Kcrear-sitemap-cli: "))
      << terminal.err;
  const Result pipe = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory(), false);
  // Into a pipe or a log no progress is written, since there the lines could not be erased again.
  EXPECT_EQ(pipe.err.find("scanned"), std::string::npos);
}

TEST(CommandLineTest, HelpAndVersion) {
  // The temporary file system lives until the end of the whole expression, so it is still there
  // while the command line uses the factory made from it.
  const Result help = RunCli({"--help"}, MemoryFileSystem().Factory());
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_NE(help.out.find("Usage: crear-sitemap-cli --server URL --dir FOLDER"), std::string::npos);
  EXPECT_NE(help.out.find("--on-error abort|ignore"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
  const Result version = RunCli({"--version"}, MemoryFileSystem().Factory());
  EXPECT_TRUE(StartsWith(version.out, "crear-sitemap-cli "));
}

TEST(CommandLineTest, ReportsAnOutputThatCannotBeWritten) {
  MemoryFileSystem fs;
  fs.AddFolder("/site");
  std::ostringstream out, err;
  // The stream is marked bad beforehand, so that every write to it fails. The run must notice this
  // and not report success for a sitemap that nobody received.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunCommandLine({"--server=http://x", "--dir=/site"}, out, err, fs.Factory()),
            kExitAborted);
  EXPECT_NE(err.str().find("cannot write"), std::string::npos);
  // A folder that cannot take FILE (read-only to this user) is named as the folder.
  TempDir dir;
  dir.Write("site/a.html");
  dir.Write("shut/keep.txt");
  // The temporary folder is opened to other users, as the run below happens under another one and
  // has to pass through it to reach both site/ and shut/.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "shut").c_str(), 0555), 0);
  const std::string file = dir / "shut/sitemap.xml";
  // Root is not held back by permission bits, so the run is made through AsNobody. Its function
  // reports by number, 0 when status and message are both as expected, because a failed EXPECT
  // inside it might not reach this test.
  EXPECT_EQ(AsNobody([&] {
              std::ostringstream out, err;
              const int status =
                  RunCommandLine({"--server=http://x", "--dir=" + (dir / "site"), "-q", "-o", file},
                                 out, err, RealFileSystemFactory());
              // The whole of standard error is compared: the folder is named as the cause and the
              // file as what it was for. Naming the file alone would send the user to look at the
              // wrong permissions.
              const bool named = err.str() ==
                                 "crear-sitemap-cli: cannot write the sitemap: Permission denied: "
                                 "the folder " +
                                     (dir / "shut") + ", for " + file + "\n";
              return status == kExitAborted && named ? 0 : 1;
            }),
            0);
}

TEST(CommandLineTest, ASettingsLinkToNothingIsRefusedAndAShutFolderNamed) {
  TempDir dir;
  dir.Write("site/a.html");
  std::filesystem::create_symlink("gone.toml", dir / "site/crear-sitemap.toml");
  const Result dangling =
      RunCli({"--server=http://x", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  EXPECT_EQ(dangling.status, kExitUsage);
  EXPECT_NE(dangling.err.find("settings refused: A link that leads nowhere: " +
                              (dir / "site/crear-sitemap.toml")),
            std::string::npos)
      << dangling.err;

  // A link that leaves the site is not read: none of its lines shows. One within the site
  // is read; a file named with --config may lie anywhere.
  dir.Write("secret.toml", "S3cr3t = 1\n");
  std::filesystem::remove(dir / "site/crear-sitemap.toml");
  std::filesystem::create_symlink("../secret.toml", dir / "site/crear-sitemap.toml");
  const Result away =
      RunCli({"--server=http://x", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  EXPECT_EQ(away.status, kExitUsage);
  EXPECT_NE(away.err.find("settings refused: " + (dir / "site/crear-sitemap.toml") +
                          " is a link that leads outside the site's folder; it is not read"),
            std::string::npos)
      << away.err;
  EXPECT_EQ(away.err.find("S3cr3t"), std::string::npos) << away.err;
  const Result named = RunCli(
      {"--server=http://x", "--dir=" + (dir / "site"), "--config", dir / "site/crear-sitemap.toml"},
      RealFileSystemFactory());
  EXPECT_EQ(named.status, kExitUsage);
  EXPECT_NE(named.err.find("S3cr3t"), std::string::npos) << named.err;  // read, and refused
  dir.Write("site/settings/real.toml", "priority = 0.7\n");
  std::filesystem::remove(dir / "site/crear-sitemap.toml");
  std::filesystem::create_symlink("settings/real.toml", dir / "site/crear-sitemap.toml");
  const Result inside =
      RunCli({"--server=http://x", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  EXPECT_EQ(inside.status, kExitDone) << inside.err;
  EXPECT_NE(inside.out.find("<priority>0.7</priority>"), std::string::npos);
  // Bounded: a settings file of more than 1 MiB is none of a site's.
  std::filesystem::remove(dir / "site/crear-sitemap.toml");
  dir.Write("site/crear-sitemap.toml", std::string((1 << 20) + 1, '#'));
  const Result huge =
      RunCli({"--server=http://x", "--dir=" + (dir / "site")}, RealFileSystemFactory());
  EXPECT_EQ(huge.status, kExitUsage);
  EXPECT_NE(huge.err.find("holds more than 1 MiB"), std::string::npos) << huge.err;
  std::filesystem::remove(dir / "site/crear-sitemap.toml");

  // A file where the folder should be is said to be one.
  const Result file =
      RunCli({"--server=http://x", "--dir=" + (dir / "site/a.html")}, RealFileSystemFactory());
  EXPECT_EQ(file.status, kExitUsage);
  EXPECT_EQ(file.err, "crear-sitemap-cli: --dir '" + (dir / "site/a.html") +
                          "' is a file, not a folder (try --help)\n");

  // Listed but not entered (r without x): the folder's fault, named, exit 1.
  dir.Write("shut/a.html");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "shut").c_str(), 0744), 0);
  const std::string shut = dir / "shut";
  EXPECT_EQ(AsNobody([&] {
              std::ostringstream out, err;
              const int status = RunCommandLine({"--server=http://x", "--dir=" + shut}, out, err,
                                                RealFileSystemFactory());
              const bool named = err.str().find(
                                     "the folder cannot be entered: Permission "
                                     "denied: " +
                                     shut) != std::string::npos;
              return status == kExitAborted && named ? 0 : 1;
            }),
            0);
  chmod((dir / "shut").c_str(), 0755);
}

TEST(CommandLineTest, OneJobStartsNoThreadAndMoreStartSome) {
  // A history long enough to be read on several threads, and folders to list ahead.
  TempDir dir;
  const std::string repo = dir / "repo";
  std::string script;
  // Gives 300 commits, a minute apart by their timestamps, each adding one file to one of ten
  // folders, d0 to d9.
  for (int c = 1; c <= 300; ++c) {
    // Appended piece by piece: g++ 12 warns falsely on "literal" + std::string&& at -O3.
    std::string file = "d";
    file += std::to_string(c % 10);
    file += "/p";
    file += std::to_string(c);
    file += ".html";
    script += FastImportCommit(1500000000 + c * 60);
    script += FastImportFile(file, "x");
  }
  ASSERT_TRUE(ImportHistory(dir, repo, script));
  // Counts the threads started by one run. The counter is for the whole process and only its
  // growth matters, so the value from before the run is taken off.
  const auto run = [&](const char* jobs) {
    const std::size_t before = Workers::StartedInProcess();
    const Result r = RunCli({"--server=http://x", "--dir=" + repo, "--lastmod=git", "--canonical",
                             std::string("--jobs=") + jobs},
                            RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitDone) << r.err;
    return Workers::StartedInProcess() - before;
  };
  // With one job the count must be exactly 0. For four jobs only "some" is required, which leaves
  // the number of threads free to change.
  EXPECT_EQ(run("1"), 0u);
  EXPECT_GT(run("4"), 0u);
}

TEST(CommandLineTest, AnIgnoredRobotsTxtFailureKeepsTheRootAndPublishesNothingItMayForbid) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  fs.AddFile("/site/sub/b.html");
  fs.AddFile("/site/robots.txt", "User-agent: *\nDisallow: /sub/\n");
  // The file exists and has rules, but opening it fails. Its rules are therefore unknown to the
  // run, and a.html is held back as well as sub/b.html, although the text written above forbids
  // only sub/.
  fs.FailNext(Call::kOpen, "/site/robots.txt");
  const Result r =
      RunCli({"--server=http://x", "--dir=/site", "--robots", "--on-error=ignore", "--explain"},
             fs.Factory());
  EXPECT_EQ(r.status, kExitFailuresPassedOver) << r.err;
  // One prompt line, none that follow from a lost root, and a whole frame.
  std::size_t prompts = 0;
  // Counts the error lines by searching again from one place past each match. Without the ++at the
  // same match would be found for ever.
  for (std::size_t at = 0; (at = r.err.find("Error Inesperado", at)) != std::string::npos; ++at) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 1u) << r.err;
  // The frame of the sitemap is written whole with no <url> in it, since the failed file must
  // neither stop the walk nor let through a page it might forbid.
  EXPECT_NE(r.out.find("<urlset xmlns="), std::string::npos);
  EXPECT_NE(r.out.find("</urlset>"), std::string::npos);
  EXPECT_EQ(r.out.find("<url>"), std::string::npos) << r.out;  // RFC 9309: all disallowed
  EXPECT_NE(r.err.find("left out a.html: robots.txt"), std::string::npos) << r.err;
}

TEST(CommandLineTest, VersionControlFoldersAreNeverWalkedAndOneRuleThatTakesEveryPageIsSaid) {
  MemoryFileSystem fs;
  fs.AddFile("/site/index.html",
             "<html><head><link rel=canonical href=file:///usr/share/doc/x/index.html></head>");
  fs.AddFile("/site/b.html",
             "<html><head><link rel=canonical href=file:///usr/share/doc/x/b.html></head>");
  // Each of the three names is put both at the root and under sub/, which makes the 6 folders of
  // the summary. They are refused at any depth, and with no exclude setting to say so.
  for (const char* vcs : {".git", ".hg", ".svn"}) {
    fs.AddFile(std::string("/site/") + vcs + "/description.txt");
    fs.AddFile(std::string("/site/sub/") + vcs + "/x.html");
  }
  const Result r =
      RunCli({"--server=http://x", "--dir=/site", "--canonical", "--explain"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone) << r.err;
  for (const char* line : {"left out .git/: version control", "left out .hg/: version control",
                           "left out sub/.svn/: version control",
                           "warning: the rule 'canonical' left out every page (2 pages)"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(r.out.find("description.txt"), std::string::npos);
  EXPECT_NE(r.err.find("no entry written; 2 items and 6 folders refused"), std::string::npos)
      << r.err;
}

TEST(CommandLineTest, RulesShapeTheEntriesAndAChangeFrequencyNeedsTheNewProtocol) {
  MemoryFileSystem fs;
  fs.AddFile("/site/index.html");
  fs.AddFile("/site/blog/a.html");
  // The rule gives pages under blog/ a priority and a change frequency, and leaves index.html with
  // the default priority of 0.5 and no <changefreq>.
  fs.AddFile("/site/crear-sitemap.toml",
             "protocol = \"0.9\"\n[[rules]]\nmatch = \"blog/**\"\npriority = 0.9\n"
             "changefreq = \"daily\"\n");
  const Result r = RunCli({"--server=http://x", "--dir=/site", "-q"}, fs.Factory());
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(r.out.find("<loc>http://x/blog/a.html</loc><lastmod>1970-01-01T00:00:00Z</lastmod>"
                       "<changefreq>daily</changefreq><priority>0.9</priority></url>"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("<loc>http://x/index.html</loc><lastmod>1970-01-01T00:00:00Z</lastmod>"
                       "<priority>0.5</priority></url>"),
            std::string::npos);
  const Result old = RunCli({"--server=http://x", "--dir=/site", "--protocol=0.84"}, fs.Factory());
  EXPECT_EQ(old.status, kExitUsage);
  EXPECT_NE(old.err.find("settings refused: /site/crear-sitemap.toml:2: changefreq: needs"),
            std::string::npos)
      << old.err;
}

}  // namespace
}  // namespace crear

namespace crear {
namespace {

// A site of two pages in `dir` whose settings push to `endpoint` with `key`; the run on it,
// with more options, writes dir/site/sitemap.xml.
std::function<CliResult(std::vector<std::string>)> IndexNowSite(const TempDir& dir,
                                                                const std::string& endpoint,
                                                                const std::string& key) {
  dir.Write("site/a.html");
  dir.Write("site/b.html");
  dir.Write(
      "site/crear-sitemap.toml",
      "indexnow = \"" + endpoint + "\"\nindexnow_key = \"" + key +
          "\"\n# The output folder persists: no published set to read.\nearlier = \"none\"\n");
  return [&dir](std::vector<std::string> more) {
    std::vector<std::string> args = {"--server=https://x.cat", "--dir=" + dir / "site", "-o",
                                     dir / "site/sitemap.xml"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args, RealFileSystemFactory());
  };
}

TEST(CommandLineTest, IndexNowIsPushedWhatEachRunChangedAndWhatItDidNotTakeIsKept) {
  setenv("no_proxy", "127.0.0.1", 1);
  LoopbackHttp server({{202}, {403, "", "Forbidden"}, {202}});
  TempDir dir;
  const std::string key = "0123456789abcdef";
  const auto run = IndexNowSite(dir, server.Url(), key);
  const std::string sitemap = dir / "site/sitemap.xml";
  const std::string kept = sitemap + ".indexnow";
  const auto pushed = [&](std::size_t request) {
    return nlohmann::json::parse(server.requests().at(request).body)["urlList"];
  };

  // The first run: every URL is new.
  Result r = run({});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(r.err.find("crear-sitemap-cli: indexnow: pushed 2 URLs to " + server.Url() +
                       " in 1 request\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(pushed(0), nlohmann::json::array({"https://x.cat/a.html", "https://x.cat/b.html"}));
  const nlohmann::json first = nlohmann::json::parse(server.requests()[0].body);
  EXPECT_EQ(first["host"], "x.cat");
  EXPECT_EQ(first["keyLocation"], "https://x.cat/" + key + ".txt");
  EXPECT_EQ(FileText(dir / ("site/" + key + ".txt")), key);
  EXPECT_EQ(FileText(kept), std::nullopt);
  // Neither the key's file nor the list is a page of the site.
  EXPECT_EQ(FileText(sitemap)->find(key), std::string::npos);

  // A page added, refused: the sitemap stands, the URL is kept for the next run.
  dir.Write("site/c.html");
  r = run({});
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_NE(r.err.find("indexnow: " + server.Url() +
                       " answered 403 Forbidden: the key is not "
                       "valid"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("0 URLs pushed, 1 URL kept in " + kept + " for the next run\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(FileText(sitemap)->find("https://x.cat/c.html"), std::string::npos);
  EXPECT_EQ(FileText(kept), "https://x.cat/c.html\n");

  // Nothing changed since, and what was kept goes now.
  r = run({});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(pushed(2), nlohmann::json::array({"https://x.cat/c.html"}));
  EXPECT_EQ(FileText(kept), std::nullopt);

  // Nothing to push: nothing sent.
  r = run({});
  EXPECT_NE(r.err.find("indexnow: nothing changed, nothing pushed\n"), std::string::npos);
  EXPECT_EQ(server.requests().size(), 3u);

  // A page removed with --no-indexnow: kept, not sent; then pushed quietly.
  std::filesystem::remove(dir / "site/b.html");
  r = run({"--no-indexnow"});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(r.err.find("indexnow: 1 URL kept in " + kept + " for a later push (--no-indexnow)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(FileText(kept), "https://x.cat/b.html\n");
  r = run({"-q"});
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pushed(3), nlohmann::json::array({"https://x.cat/b.html"}));

  // A run that writes no set sends nothing.
  dir.Write("site/d.html");
  r = RunCli({"--server=https://x.cat", "--dir=" + dir / "site", "-o", dir / "none/sitemap.xml"},
             RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_EQ(server.requests().size(), 4u);
}

// The list still to push is outside input: never read through a link, nor used when it is
// not text (left as it is, exit 3); only the site's own URLs pushed from it, the rest
// dropped and counted; never cut, however long.
TEST(CommandLineTest, AHostileListStillToPushIsNeverSentNorCut) {
  setenv("no_proxy", "127.0.0.1", 1);
  std::string long_list;
  for (int i = 0; i < 700'000; ++i) {
    long_list += "https://x.cat/" + std::string(80, 'p') + std::to_string(i) + ".html\n";
  }
  ASSERT_GT(long_list.size(), std::size_t{64} << 20);
  const std::string kOwn = "https://x.cat/a.html";
  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string& list)> make;
    std::vector<std::string> more;
    int status;
    std::vector<std::string> pushed;        // by the first request
    std::optional<std::string> list_after;  // none: as it was, or removed once all is pushed
    std::string said;
  } cases[] = {
      {"a link to a secret",
       [](const TempDir& dir, const std::string& list) {
         dir.Write("secret", "https://x.cat/secret\nS3cr3t\n");
         std::filesystem::create_symlink(dir / "secret", list);
       },
       {},
       kExitFailuresPassedOver,
       {kOwn},
       std::nullopt,
       "is a link, not a list of ours"},
      {"binary junk",
       [](const TempDir& dir, const std::string& list) {
         dir.Write("site/sitemap.xml.indexnow", std::string("https://x.cat/b\n\0\x01\xff\n", 19));
         (void)list;
       },
       {},
       kExitFailuresPassedOver,
       {kOwn},
       std::nullopt,
       "is not text"},
      {"a named pipe",
       [](const TempDir&, const std::string& list) { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); },
       {},
       kExitFailuresPassedOver,
       {kOwn},
       std::nullopt,
       "is not a regular file"},
      {"lines of other hosts and junk",
       [](const TempDir& dir, const std::string&) {
         dir.Write("site/sitemap.xml.indexnow",
                   "https://x.cat/old.html\nhttps://evil.example/x\n/relative\nnot a url\n"
                   "ftp://x.cat/f\nhttps://X.CAT/Case.html\r\n\nhttps://x.cat/a.html\n" +
                       std::string(3000, 'z') + "\n");
       },
       {},
       kExitDone,
       {"https://x.cat/old.html", "https://X.CAT/Case.html", kOwn},
       std::nullopt,
       "warning: indexnow: 5 lines of "},
      {"over 64 MiB, kept whole",
       [&long_list](const TempDir& dir, const std::string&) {
         dir.Write("site/sitemap.xml.indexnow", long_list);
       },
       {"--no-indexnow"},
       kExitDone,
       {},
       long_list + kOwn + "\n",
       "700001 URLs kept in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttp server({LoopbackHttp::Answer{202}});
    TempDir dir;
    dir.Write("site/a.html");
    dir.Write("site/crear-sitemap.toml",
              "indexnow = \"" + server.Url() +
                  "\"\nindexnow_key = \"0123456789abcdef\"\nearlier = \"none\"\n");
    const std::string list = dir / "site/sitemap.xml.indexnow";
    c.make(dir, list);
    struct stat before {};
    ASSERT_EQ(lstat(list.c_str(), &before), 0);
    const std::optional<std::string> bytes_before =
        S_ISREG(before.st_mode) ? FileText(list) : std::nullopt;
    std::vector<std::string> args = {"--server=https://x.cat", "--dir=" + dir / "site", "-o",
                                     dir / "site/sitemap.xml"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Result r = RunCli(args, RealFileSystemFactory());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("S3cr3t"), std::string::npos) << r.err;
    const std::vector<LoopbackHttp::Request> requests = server.requests();
    if (c.pushed.empty()) {
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(requests[0].body)["urlList"], nlohmann::json(c.pushed));
    }
    struct stat after {};
    const bool there = lstat(list.c_str(), &after) == 0;
    if (c.list_after) {
      EXPECT_EQ(FileText(list), c.list_after);
    } else if (c.status == kExitDone) {
      EXPECT_FALSE(there);  // all pushed
    } else {
      // Left as it is: the same file, the same bytes.
      ASSERT_TRUE(there);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (bytes_before) {
        EXPECT_EQ(FileText(list), bytes_before);
      }
    }
  }
}

// A deploy runs with --no-indexnow, publishes, then --push: the URLs kept go then, without
// a walk, and what the endpoint does not take stays kept.
TEST(CommandLineTest, PushSendsWhatTheListKeepsOnceTheSiteIsPublished) {
  setenv("no_proxy", "127.0.0.1", 1);
  LoopbackHttp server({{403, "", "Forbidden"}, {202}});
  TempDir dir;
  const std::string key = "0123456789abcdef";
  const auto run = IndexNowSite(dir, server.Url(), key);
  const std::string sitemap = dir / "site/sitemap.xml";
  const std::string kept = sitemap + ".indexnow";
  Result r = run({"--no-indexnow"});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(FileText(kept), "https://x.cat/a.html\nhttps://x.cat/b.html\n");
  EXPECT_TRUE(server.requests().empty());
  const std::string before = *FileText(sitemap);

  r = run({"--push"});  // refused: all kept for the next push
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_EQ(FileText(kept), "https://x.cat/a.html\nhttps://x.cat/b.html\n");
  r = run({"--push"});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err,
            "crear-sitemap-cli: indexnow: pushed 2 URLs to " + server.Url() + " in 1 request\n");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(server.requests()[1].body)["urlList"],
            nlohmann::json::array({"https://x.cat/a.html", "https://x.cat/b.html"}));
  EXPECT_EQ(FileText(kept), std::nullopt);
  EXPECT_EQ(*FileText(sitemap), before);  // no walk, nothing written
  r = run({"--push"});
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_EQ(r.err, "crear-sitemap-cli: indexnow: no URL kept in " + kept + "; nothing pushed\n");

  // A list that is none of ours is left as it is, and nothing is sent.
  dir.Write("secret", "https://x.cat/secret\n");
  std::filesystem::create_symlink(dir / "secret", kept);
  r = run({"--push"});
  EXPECT_EQ(r.status, kExitFailuresPassedOver);
  EXPECT_NE(r.err.find("is a link, not a list of ours; it is left as it is, and nothing is pushed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(server.requests().size(), 2u);
  std::filesystem::remove(kept);

  const struct {
    std::vector<std::string> args;
    std::string error;
  } usage[] = {
      {{"--server=https://x.cat", "--dir=" + dir / "site", "--push"}, "--push needs -o FILE"},
      {{"--server=https://x.cat", "--dir=" + dir / "site", "-o", sitemap, "--push",
        "--no-indexnow"},
       "--push and --no-indexnow say opposite things"},
      {{"--server=https://x.cat", "--dir=" + dir / "site", "-o", sitemap, "--push", "--config",
        dir / "none.toml"},
       "settings refused"},
  };
  dir.Write("none.toml");
  for (const auto& c : usage) {
    r = RunCli(c.args, RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitUsage) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

TEST(CommandLineTest, IndexNowSettingsThatCannotWorkAreRefused) {
  TempDir dir;
  dir.Write("site/a.html");
  const struct {
    const char* settings;
    std::string error;
  } cases[] = {
      {"indexnow = \"https://api.indexnow.org/indexnow\"\n",
       "settings refused: indexnow: needs indexnow_key"},
      {"indexnow = \"https://api.indexnow.org/indexnow\"\nindexnow_key = \"short\"\n",
       "settings refused: " + dir / "site/crear-sitemap.toml" +
           ":2: indexnow_key: must be 8 to 128 characters"},
      {"indexnow = \"ftp://api.indexnow.org/\"\n",
       ":1: indexnow: 'ftp://api.indexnow.org/' is not"},
      {"indexnow = \"https://api.indexnow.org/indexnow\"\nindexnow_key = \"0123456789abcdef\"\n"
       "indexnow_key_location = \"../key.txt\"\n",
       ":3: indexnow_key_location: '/../key.txt' is not a file's path on the site"},
      {"news = true\n", "settings refused: news: needs news_publication"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    dir.Write("site/crear-sitemap.toml", c.settings);
    const Result r =
        RunCli({"--server=https://x.cat", "--dir=" + dir / "site", "-o", dir / "sitemap.xml"},
               RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // An endpoint's password is never printed, from the settings file or the option.
  dir.Write("site/crear-sitemap.toml", "indexnow = \"http://u:S3cr3t@host/x\"\n");
  for (const std::vector<std::string>& more :
       {std::vector<std::string>{}, {"--indexnow", "http://u:S3cr3t@host/x"}}) {
    std::vector<std::string> args = {"--server=https://x.cat", "--dir=" + dir / "site", "-o",
                                     dir / "sitemap.xml"};
    args.insert(args.end(), more.begin(), more.end());
    const Result r = RunCli(args, RealFileSystemFactory());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("indexnow: holds a user name or password"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("S3cr3t"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace crear

#include "engine/rules/filters.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

TEST(FiltersTest, FolderPermissionRefusesFolderWordsAnywhereInThePath) {
  const struct {
    const char* path;
    bool admitted;
  } cases[] = {
      {"/srv/site/docs", true},          {"/srv/site/blogs", false},
      {"/srv/site/Templates", false},    {"/srv/site/IMATGES", false},
      {"/srv/site/cgi-bin", false},      {"/srv/site/cgi_bin", true},
      {"/srv/temp/site/docs", false},    {"/srv/site/_VTI_CNF/x", false},
      {"/srv/site/instalacions", false}, {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderPermission(c.path), c.admitted) << c.path;
}

TEST(FiltersTest, VersionControlFoldersByTheirNameOrAnyFolderOfTheirPath) {
  const struct {
    const char* path;
    bool is, in;
  } cases[] = {
      {"/.git", true, true},
      {"/a/.hg", true, true},
      {"/a/.svn", true, true},
      {"/.git/objects", false, true},
      {"/a/.hg/store/x", false, true},
      {"/a/git", false, false},
      {"/.github", false, false},
      {"/", false, false},
      {"/a/.gitignore.d", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsVersionControlFolder(c.path), c.is) << c.path;
    EXPECT_EQ(IsInVersionControlFolder(c.path), c.in) << c.path;
  }
}

TEST(FiltersTest, FileExtensionIsBadUnlessTheWholeExtensionIsListed) {
  const struct {
    const char* path;
    bool bad;
  } cases[] = {
      {"/docs/report.PDF", false},
      {"/index.HTML", false},
      {"/a.htm", false},
      {"/x.wk1", false},
      {"/notes.txt", false},
      {"/old.html", false},
      {"/photo.jpeg", true},
      {"/page.aspx", true},
      {"/letter.docx", true},
      {"/archive.tar.gz", true},
      {"/readme", true},
      {"/file.", true},
      {"/a.b/readme", true},
      {"/notes.txt ", true},
      {"", true},
      {"   ", true},
      {"/docs", true},
      {"/a.b/c.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtensionIsBad(c.path), c.bad) << c.path;
}

TEST(FiltersTest, FileNameIsBadForMarkedAndExcludedRootNames) {
  const struct {
    const char* path;
    bool bad;
  } cases[] = {
      {"/404.asp", true},
      {"/robots.txt", true},
      {"/vornelux.asp", true},
      {"/alive.asp", true},
      {"/500.asp", true},
      {"/errors/404.asp", false},
      {"/Robots.txt", false},
      {"404.asp", false},
      {"/y_key_page.html", true},
      {"/my_key_files/a.pdf", true},
      {"/Y_KEY_PAGE.html", false},
      {"   ", true},
      {"", true},
      {"/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameIsBad(c.path), c.bad) << c.path;
}

const std::string kRefresh = "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=new.html\">";

// A page of exactly `size` bytes holding `body`, padded with blanks.
std::string Page(const std::string& body, std::size_t size) {
  std::string page = body;
  page.resize(size, ' ');
  return page;
}

TEST(FiltersTest, FileIsRedirectionForSmallPagesWithBothMarkers) {
  const std::string stub = "<HTML>\r\n" + kRefresh + "\r\n</HTML>";
  const struct {
    const char* name;
    std::string content;
    bool redirection;
  } cases[] = {
      {"go.html", Page(stub, 255), true},
      {"go.html", Page(stub, 256), false},
      {"go.htm", kRefresh + "<HTML>", true},  // either order
      {"old.htm.bak", stub, true},            // ".htm" anywhere in the path
      {"lower.html", "<html>\r\n" + kRefresh, false},
      {"lowrefresh.html", "<HTML>\r\n<meta http-equiv=\"refresh\" content=0>", false},
      {"twospaces.html", "<HTML><META HTTP-EQUIV=\"Refresh\"  CONTENT=0>", false},
      {"broken.html", "<HTML><META HTTP-EQUIV=\"Refresh\"\r\nCONTENT=0>", false},
      {"lang.html", "<HTML lang=ca>" + kRefresh, false},
      {"plain.html", "<HTML><BODY>hello</BODY></HTML>", false},
      {"empty.html", "", false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.AddFile(std::string("/site/") + c.name, c.content);
    EXPECT_EQ(FileIsRedirection(fs, std::string("/site/") + c.name), c.redirection) << c.name;
  }
}

TEST(FiltersTest, FileIsRedirectionOpensOnlyWhatItMustAndReadsOnlySmallPages) {
  const std::string stub = "<HTML>" + kRefresh;
  MemoryFileSystem fs;
  fs.AddFile("/site/INDEX.HTM", stub);
  fs.AddFile("/site/page.shtml", stub);
  fs.AddFile("/site/big.html", Page(stub, 256));
  fs.AddSpecial("/site/pipe.htm");
  fs.AddFolder("/site/x.html");
  for (const char* path : {"/site/INDEX.HTM", "/site/page.shtml", "/site/big.html",
                           "/site/pipe.htm", "/site/x.html", "/site/vanished.html"}) {
    EXPECT_FALSE(FileIsRedirection(fs, path)) << path;
  }
  EXPECT_EQ(fs.log(), (std::vector<std::string>{"open /site/big.html", "open /site/pipe.htm",
                                                "open /site/x.html", "open /site/vanished.html"}));
}

TEST(FiltersTest, FileIsRedirectionAnswersFalseWhenTheReadFails) {
  MemoryFileSystem fs;
  fs.AddFile("/site/go.html", "<HTML>" + kRefresh);
  fs.FailNext(MemoryFileSystem::Call::kRead, "/site/go.html");
  EXPECT_FALSE(FileIsRedirection(fs, "/site/go.html"));
  EXPECT_TRUE(FileIsRedirection(fs, "/site/go.html"));  // the next call opens afresh
}

}  // namespace
}  // namespace crear

#include "engine/walk/url_entry.h"

#include <gtest/gtest.h>

#include "engine/walk/run_state.h"
#include "platform/failure.h"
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
    const char* file;
    DateTime date;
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
    RunState state{"/srv/site", kBase, 0, "/srv/site"};
    const std::string file = c.file;
    EXPECT_EQ(GetFileLink(state, fs, {file, c.date}), c.entry) << c.file;
  }
}

TEST(UrlEntryTest, GetFileLinkRefusesRedirectionPagesAndShiftsByTheOffset) {
  MemoryFileSystem fs;
  fs.AddFile("/srv/site/go.html", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0\">");
  fs.AddFile("/srv/site/a.html", "<HTML>");
  RunState state{"/srv/site", std::string(kBase) + "/ ", 1, "/srv/site"};
  const std::string go = "/srv/site/go.html", a = "/srv/site/a.html";
  EXPECT_EQ(GetFileLink(state, fs, {go, {}}), "");
  EntryFacts facts;
  EXPECT_EQ(GetFileLink(state, fs, {go, {}}, &facts), "");
  EXPECT_EQ(facts.refusal, Refusal::kRedirect);
  EXPECT_EQ(GetFileLink(state, fs, {a, {2007, 8, 17, 23, 54, 27}}, &facts),
            Entry(std::string(kBase) + "/a.html", "2007-08-17T22:54:27Z"));
  EXPECT_EQ(facts.url_length, std::string(kBase).size() + 7);
  EXPECT_EQ(facts.refusal, Refusal::kNone);
}

}  // namespace
}  // namespace crear

/*
 * Checks the text GetFileLink returns for one item of the walk: a complete url element, or an
 * empty string when the item is refused. Each test fills a RunState and an in-memory file system,
 * makes the call, and compares the text and, where asked for, the EntryFacts written beside it.
 * The last test also carries records between runs through the text of the dates file, written line
 * by line and parsed again. The state refers to its plan and dates by pointer, so both are set
 * before the call that needs them and outlive it.
 */
#include "engine/walk/url_entry.h"

#include <gtest/gtest.h>

#include "engine/pages/content_digest.h"
#include "engine/pages/page_head.h"
#include "engine/protocol/w3c_date.h"
#include "engine/walk/run_state.h"
#include "platform/failure.h"
#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";

// Puts loc in as given, so callers pass it already percent-encoded and XML-escaped.
std::string Entry(const std::string& loc, const std::string& stamp) {
  return "<url><loc>" + loc + "</loc><lastmod>" + stamp +
         "</lastmod><priority>0.5</priority></url>";
}

// No file is added to the file system, so these results must hold from path and date alone, with a
// zero offset.
TEST(UrlEntryTest, GetFileLinkBuildsEntriesForAdmittedItems) {
  MemoryFileSystem fs;
  const struct {
    const char* file;
    DateTime date;
    // Empty means refused. Otherwise the path is percent-encoded byte by byte and then
    // XML-escaped: a space gives %20, the UTF-8 bytes C3 B3 give %C3%B3, and an ampersand becomes
    // an entity.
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
  // The base ends in a slash and a blank, yet the expected URL has a single slash before a.html.
  // The 1 is an offset in hours, taken off the file's time: 23:54:27 becomes 22:54:27.
  RunState state{"/srv/site", std::string(kBase) + "/ ", 1, "/srv/site"};
  const std::string go = "/srv/site/go.html", a = "/srv/site/a.html";
  // The facts pointer is optional: the refusal is the same without it.
  EXPECT_EQ(GetFileLink(state, fs, {go, {}}), "");
  EntryFacts facts;
  EXPECT_EQ(GetFileLink(state, fs, {go, {}}, &facts), "");
  EXPECT_EQ(facts.refusal, Refusal::kRedirect);
  // Reuses the facts of the refused page, so the checks below also show that the earlier kRedirect
  // is cleared.
  EXPECT_EQ(GetFileLink(state, fs, {a, {2007, 8, 17, 23, 54, 27}}, &facts),
            Entry(std::string(kBase) + "/a.html", "2007-08-17T22:54:27Z"));
  // 22 bytes of base and 7 of "/a.html" make 29.
  EXPECT_EQ(facts.url_length, std::string(kBase).size() + 7);
  EXPECT_EQ(facts.refusal, Refusal::kNone);
}

}  // namespace
}  // namespace crear

namespace crear {
namespace {

// lastmod = "content": what dates each entry, by how its digest compares with its record.
TEST(UrlEntryTest, ContentDatesKeepARecordedDateUntilWhatAReaderReadsChanges) {
  const std::string page = "<html><head><title>A</title></head><body><main>Text</main></body>";
  const std::string dated =
      "<html><head><title>A</title><meta property=article:modified_time "
      "content=2026-06-01></head><body><main>Text</main></body>";
  const std::string file_bytes = "%PDF-1.4";
  const Digest page_digest = *ReadPage(page, PageReads{.digest = true}).digest;
  const Digest dated_digest = *ReadPage(dated, PageReads{.digest = true}).digest;
  // Matches neither page nor the PDF bytes, so a record holding it stands for content that has
  // since changed.
  const Digest other = DigestOf("another build's text");
  constexpr std::time_t kRecorded = 1767225600;  // 2026-01-01
  constexpr std::time_t kNow = 1798761600;       // 2027-01-01
  // One hour before kNow. Record, page tag, file time and run time all differ, so the lastmod text
  // tells which of them was used.
  const DateTime mtime{2026, 12, 31, 23, 0, 0};
  // Size and time matter to the PDF cases; page cases leave them at 0 and are compared by digest.
  const auto record = [](const Digest& digest, std::uint64_t size = 0, std::time_t time = 0) {
    return ContentRecord{digest, kRecorded, false, size, time};
  };
  const struct {
    const char* what;
    std::string file;     // in the site folder
    std::string content;  // its bytes
    std::optional<ContentRecord> record;
    // Leaves state.dates null. That differs from a dates file without this URL: the first gives
    // kFirst and the file's time, the second kNew and the run's time.
    bool first_run;
    // Written in the first line of the dates file. When it differs from kContentDigestRules the
    // digests cannot be compared, so the recorded date stays even though the digest differs.
    unsigned rules;
    ContentChange change;
    const char* lastmod;
  } cases[] = {
      {"first run, undated page",
       "a.html",
       page,
       {},
       true,
       kContentDigestRules,
       ContentChange::kFirst,
       "2026-12-31T23:00:00Z"},
      {"first run, dated page",
       "a.html",
       dated,
       {},
       true,
       kContentDigestRules,
       ContentChange::kFirst,
       "2026-06-01"},
      {"new page, undated",
       "a.html",
       page,
       {},
       false,
       kContentDigestRules,
       ContentChange::kNew,
       "2027-01-01T00:00:00Z"},
      {"new page, dated",
       "a.html",
       dated,
       {},
       false,
       kContentDigestRules,
       ContentChange::kNew,
       "2026-06-01"},
      {"unchanged", "a.html", page, record(page_digest), false, kContentDigestRules,
       ContentChange::kUnchanged, "2026-01-01T00:00:00Z"},
      {"changed, undated", "a.html", page, record(other), false, kContentDigestRules,
       ContentChange::kChanged, "2027-01-01T00:00:00Z"},
      {"changed, dated later than the record", "a.html", dated, record(other), false,
       kContentDigestRules, ContentChange::kChanged, "2026-06-01"},
      {"other rules", "a.html", page, record(other), false, kContentDigestRules + 1,
       ContentChange::kRulesChanged, "2026-01-01T00:00:00Z"},
      {"a file whose size and time are its record's, not read", "a.pdf", file_bytes,
       record(other, file_bytes.size(), SecondsOf(mtime)), false, kContentDigestRules,
       ContentChange::kUnchanged, "2026-01-01T00:00:00Z"},
      {"a file rewritten with the same bytes", "a.pdf", file_bytes,
       record(DigestOf(file_bytes), file_bytes.size(), 5), false, kContentDigestRules,
       ContentChange::kUnchanged, "2026-01-01T00:00:00Z"},
      {"a file with other bytes", "a.pdf", file_bytes, record(other, file_bytes.size(), 5), false,
       kContentDigestRules, ContentChange::kChanged, "2027-01-01T00:00:00Z"},
  };
  SiteSettings settings;
  settings.lastmod = LastmodSource::kContent;
  RunPlan plan;
  plan.settings = settings;
  plan.now = kNow;
  // With no fallback date, an entry undated on the first run stays so while it is unchanged.
  {
    RunPlan undated = plan;
    undated.settings.lastmod_fallback = LastmodSource::kNone;
    MemoryFileSystem fs;
    fs.AddFile("/srv/site/a.html", page, mtime);
    const std::string a = "/srv/site/a.html";
    RunState state{"/srv/site", kBase, 0, "/srv/site"};
    state.plan = &undated;
    EntryFacts first;
    EXPECT_EQ(GetFileLink(state, fs, {a, mtime}, &first).find("<lastmod>"), std::string::npos);
    EXPECT_EQ(first.record.date, kUndated);
    std::string kept = DatesFirstLine(kContentDigestRules);
    // The URL is the record's key and must equal the one GetFileLink builds, or the next call
    // would find a new page.
    AppendDatesLine(kept, std::string(kBase) + "/a.html", first.record);
    const ContentDates dates = ContentDates::Parse(kept + DatesLastLine(1));
    // Makes the second call a later run; until here the null pointer meant a first run.
    state.dates = &dates;
    EntryFacts next;
    EXPECT_EQ(GetFileLink(state, fs, {a, mtime}, &next).find("<lastmod>"), std::string::npos);
    EXPECT_EQ(next.content, ContentChange::kUnchanged);
  }
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    const std::string path = "/srv/site/" + c.file;
    fs.AddFile(path, c.content, mtime);
    const std::string url = std::string(kBase) + "/" + c.file;
    std::string kept = DatesFirstLine(c.rules);
    if (c.record) AppendDatesLine(kept, url, *c.record);
    kept += DatesLastLine(c.record ? 1 : 0);
    const ContentDates dates = ContentDates::Parse(kept);
    RunState state{"/srv/site", kBase, 0, "/srv/site"};
    state.plan = &plan;
    if (!c.first_run) state.dates = &dates;
    EntryFacts facts;
    // The item's size and time are what a PDF's record is checked against: 8 bytes and an equal
    // time leave the file unread, while a recorded time of 5 forces a read.
    const std::string entry = GetFileLink(state, fs, {path, mtime, c.content.size()}, &facts);
    // Searching with the closing tag makes the match exact: 2026-06-01 would not match a longer
    // timestamp.
    EXPECT_NE(entry.find(std::string("<lastmod>") + c.lastmod + "</lastmod>"), std::string::npos)
        << c.what << ": " << entry;
    EXPECT_EQ(facts.content, c.change) << c.what;
    // A PDF matched by size and time keeps the digest of its record, here one its bytes do not
    // have, which proves it was not read. A recorded time of 5 means it was read, so the digest is
    // that of its bytes.
    EXPECT_EQ(facts.record.digest,
              c.file.ends_with(".pdf")
                  ? (c.record && c.record->mtime != 5 ? other : DigestOf(file_bytes))
                  : (c.content == page ? page_digest : dated_digest))
        << c.what;
    // The new record takes the file's current time even when the content is unchanged and the old
    // record said 5.
    EXPECT_EQ(facts.record.mtime, SecondsOf(mtime)) << c.what;
  }
}

}  // namespace
}  // namespace crear

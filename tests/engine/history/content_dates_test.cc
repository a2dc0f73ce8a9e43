/*
 * Checks that records of a page's digest and date survive being written as text and parsed again,
 * and that damaged text is reported without losing what came before the damage. The helpers build
 * a file in memory with the same line writers the code under test offers: a first line, one line
 * for each record, and a last line with their number. Parsing is tested on such strings, whole and
 * spoiled; reading by path is tested on real files, where a link, a folder or an oversized file
 * must be refused.
 */
#include "engine/history/content_dates.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// The last two values are the same in every record, so records differ only by digest, date and
// whether the date is a bare day.
ContentRecord Record(const char* text, std::time_t date, bool date_only = false) {
  return ContentRecord{DigestOf(text), date, date_only, 12, 1700000000};
}

std::string File(const std::vector<std::pair<std::string, ContentRecord>>& records,
                 unsigned rules = 1) {
  // The rules number goes into the first line, from which rules() must give it back.
  std::string text = DatesFirstLine(rules);
  for (const auto& [url, record] : records) AppendDatesLine(text, url, record);
  return text + DatesLastLine(records.size());
}

TEST(ContentDatesTest, ReadsBackWhatARunWrites) {
  const ContentRecord a = Record("a", 1798761600, true);  // 2027-01-01
  // This is 3723 seconds after a's date, 01:02:03 on the same day, so losing the time of day would
  // show.
  const ContentRecord b = Record("b", 1798765323);
  const ContentRecord undated = Record("c", kUndated);
  const std::string text = File(
      {{"http://x.example/a", a}, {"http://x.example/b?q=1", b}, {"http://x.example/c", undated}},
      7);
  // An undated record has a dash where the date goes, and a date-only one just the day.
  EXPECT_NE(text.find("\t-\t12\t1700000000\thttp://x.example/c\n"), std::string::npos);
  EXPECT_NE(text.find("\t2027-01-01\t12\t1700000000\thttp://x.example/a\n"), std::string::npos);
  const ContentDates dates = ContentDates::Parse(text);
  EXPECT_EQ(dates.problem(), "");
  EXPECT_EQ(dates.rules(), 7u);
  EXPECT_EQ(dates.size(), 3u);
  ASSERT_NE(dates.Find("http://x.example/a"), nullptr);
  EXPECT_EQ(*dates.Find("http://x.example/c"), undated);
  EXPECT_EQ(*dates.Find("http://x.example/a"), a);
  EXPECT_EQ(*dates.Find("http://x.example/b?q=1"), b);
  EXPECT_EQ(dates.Find("http://x.example/d"), nullptr);
}

TEST(ContentDatesTest, AFileNotWholeIsNamedAndVouchesOnlyForTheRecordsBeforeTheFault) {
  const std::string whole =
      File({{"http://x.example/a", Record("a", 1)}, {"http://x.example/b", Record("b", 2)}});
  // The inner find gives the end of the first line and the outer one the end of the second; adding
  // 1 to each steps past the newline. The result is the first line and a's record, with b's record
  // and the last line gone.
  const std::string first_two_lines = whole.substr(0, whole.find('\n', whole.find('\n') + 1) + 1);
  // The ELF literal is split after \x7f because the E would otherwise be read as another
  // hexadecimal digit.
  const struct {
    std::string text;
    const char* problem;
    // Records expected to be kept despite the problem: those on whole lines before it.
    std::size_t records;
  } cases[] = {
      {"", "it is empty", 0},
      {first_two_lines, "it is cut short", 1},
      // A record cut inside its URL is no record: only whole lines count.
      {whole.substr(0, whole.find("/b") + 1), "it is cut short", 1},
      {"\x7f"
       "ELF\x02\x01\x01\0\0\0",
       "it is not a dates file of crear-sitemap's", 0},
      {"<?xml version='1.0'?>\n<urlset/>\n", "it is not a dates file of crear-sitemap's", 0},
      {first_two_lines + "not a record\nend\t1\n", "line 3 is no record", 1},
      {first_two_lines + "end\t5\n", "its last line counts another number of records", 1},
      {whole + "more\n", "it goes on past its last line", 2},
      {whole + "x", "it goes on past its last line", 2},
      {first_two_lines + std::string(5000, 'x'), "a line too long for a record", 1},
  };
  for (const auto& c : cases) {
    const ContentDates dates = ContentDates::Parse(c.text);
    EXPECT_EQ(dates.problem(), c.problem) << c.text;
    EXPECT_EQ(dates.size(), c.records) << c.text;
  }
}

TEST(ContentDatesTest, AFileIsReadNeitherThroughALinkNorPastItsBound) {
  TempDir dir;
  const std::string real = dir.Write("real.dates", File({{"http://x.example/a", Record("a", 1)}}));
  // A missing file is simply not present, unlike the link below, which is present but has a
  // problem.
  EXPECT_FALSE(ContentDates::Read(dir / "none.dates").present());
  const ContentDates read = ContentDates::Read(real);
  EXPECT_TRUE(read.present());
  EXPECT_EQ(read.problem(), "");
  EXPECT_EQ(read.size(), 1u);
  EXPECT_EQ(read.path(), real);

  std::filesystem::create_symlink(real, dir / "link.dates");
  const ContentDates linked = ContentDates::Read(dir / "link.dates");
  EXPECT_TRUE(linked.present());
  EXPECT_EQ(linked.problem(), "it is a link, which is never followed");
  EXPECT_EQ(linked.size(), 0u);

  EXPECT_EQ(ContentDates::Read(dir.path()).problem(), "it is no regular file");
  // A sparse file over the bound costs no disk, and is refused unread.
  const std::string huge = dir.Write("huge.dates");
  // One byte past the bound, 1073741825, is the smallest size that must be refused.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kMaxDatesBytes + 1)), 0);
  EXPECT_EQ(ContentDates::Read(huge).problem(), "it holds more than 1073741824 bytes");

  std::vector<std::string> urls;
  // The views are copied into strings, so the list doesn't depend on how long the text behind them
  // lives.
  ContentDates::ForEach(
      real, [&urls](std::string_view url, const ContentRecord&) { urls.emplace_back(url); });
  EXPECT_EQ(urls, std::vector<std::string>{"http://x.example/a"});
}

}  // namespace
}  // namespace crear

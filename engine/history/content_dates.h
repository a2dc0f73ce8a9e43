// What a run with lastmod = "content" keeps of each listed URL for the next: the digest of
// what a reader reads there, the date it gave it, and for what is no page the size and
// time its bytes were read at. Kept as a text file beside the sitemap (FILE.dates), one
// record a line:
//
//   crear-sitemap dates 1<TAB>rules R
//   DIGEST<TAB>DATE<TAB>SIZE<TAB>MTIME<TAB>URL
//   ...
//   end<TAB>COUNT
//
// DIGEST is 32 hex digits, DATE a W3C date in UTC ("2026-12-31T10:00:00Z", or
// "2026-12-31" where the page gave only a day; "-" for an entry with none), MTIME seconds since
// 1970. The last line says that the file is whole. Such a file is read as what a stranger may have
// written: the site's folder holds it, and the site may publish it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/digest.h"

namespace crear {

// The date of a record whose entry has none (lastmod_fallback = "none"): "-" in the file.
inline constexpr std::time_t kUndated = std::numeric_limits<std::time_t>::min();

struct ContentRecord {
  Digest digest{};
  std::time_t date = 0;    // the entry's date, UTC; kUndated for none
  bool date_only = false;  // written as "YYYY-MM-DD"
  std::uint64_t size = 0;  // the file's, when its bytes were digested
  std::time_t mtime = 0;   // its modification time then
  bool operator==(const ContentRecord&) const = default;
};

// The most a dates file may hold; a bigger one is none of ours.
inline constexpr std::uint64_t kMaxDatesBytes = std::uint64_t{1} << 30;

// The records of one dates file, found by URL. Safe to read from several threads.
class ContentDates {
 public:
  // Reads the file at `path`, never through a link, in pieces, each line checked. None
  // there gives no records and present() false. One that is a link or no regular file,
  // not ours (no first line of ours, a line that is no record), cut short (no last line),
  // past kMaxDatesBytes or unreadable gives the records read before the fault, and
  // problem() says what it is. Never throws but bad_alloc.
  static ContentDates Read(const std::string& path);
  // The same of a file's bytes.
  static ContentDates Parse(std::string_view text);

  const std::string& path() const { return path_; }  // as Read was given it; "" for Parse
  bool present() const { return present_; }
  const std::string& problem() const { return problem_; }  // "" for a whole file
  unsigned rules() const { return rules_; }                // the version of the digest's rules
  std::size_t size() const { return records_.size(); }
  // The record of `url`; null for none.
  const ContentRecord* Find(std::string_view url) const;

  // Calls `take` with each record of the file at `path` in its order, as Read checks them,
  // up to the first fault. Never throws but bad_alloc and what `take` throws.
  static void ForEach(const std::string& path,
                      const std::function<void(std::string_view url, const ContentRecord&)>& take);

  class Reader;  // the lines' checks, for Read, Parse and ForEach

 private:
  // The records that `read` hands a reader, found by URL, and the fault it answers.
  static ContentDates Collect(const std::function<std::string(Reader&)>& read);

  std::vector<std::pair<std::size_t, ContentRecord>> records_;  // by hash of the URL, sorted
  std::string path_;
  std::string problem_;
  unsigned rules_ = 0;
  bool present_ = false;
};

// Whether `bytes` begin as a dates file's first line does.
bool IsDatesFileStart(std::string_view bytes);

// The lines of a dates file, as a run writes them: the first (with its line end), a
// record's, the last.
std::string DatesFirstLine(unsigned rules);
void AppendDatesLine(std::string& out, std::string_view url, const ContentRecord& record);
std::string DatesLastLine(std::uint64_t records);

}  // namespace crear

/*
 * Reads and writes the text file that carries each URL's digest, date, size and mtime from one run
 * to the next. Bytes reach Reader in pieces of any length; it joins them into lines, checks each
 * one and hands good records to a callback, stopping at the first fault. Collect gathers those
 * records under the hash of their URL and sorts them, which the binary search in Find depends on,
 * while ForEach passes them straight on in file order. A writer calls DatesFirstLine, then
 * AppendDatesLine for each record, then DatesLastLine with their count, which Reader compares with
 * its own.
 */
#include "engine/history/content_dates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/protocol/protocol.h"
#include "engine/protocol/w3c_date.h"
#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// The tab matters: IsDatesFileStart compares only what stands before it, so it answers the same
// for every rules number.
constexpr std::string_view kFirstWords = "crear-sitemap dates 1\trules ";
// Past this a line is no record of ours: a URL has at most kMaxUrlLength characters.
constexpr std::size_t kMostLine = kMaxUrlLength + 128;

// The whole of `text` has to be the number: "12" gives 12, while "12x", "+12", an empty text or a
// value too big for Number gives none.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The next field of `line` up to a tab, taken off it; none where there is no tab.
std::optional<std::string_view> Field(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view field = line.substr(0, tab);
  line.remove_prefix(tab + 1);
  return field;
}

// Bytes from 0x80 up pass, which is why the cast is there: as a signed char they would be negative
// and count as below a space. Refusing control characters also refuses a fifth tab in a record
// line.
bool IsUrlText(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

// One record line (without its line end), or none where it is none.
std::optional<std::pair<std::string_view, ContentRecord>> RecordOf(std::string_view line) {
  ContentRecord record;
  const std::optional<std::string_view> digest = Field(line);
  const std::optional<std::string_view> date = Field(line);
  const std::optional<std::string_view> size = Field(line);
  const std::optional<std::string_view> mtime = Field(line);
  // Field leaves `line` as it is when it finds no tab, so once one field is missing all later ones
  // are too, and testing the fourth covers the first three. What remains in `line` is the URL.
  if (!mtime || !IsUrlText(line)) return std::nullopt;
  const std::optional<Digest> parsed = DigestOfHex(*digest);
  const std::optional<std::time_t> seconds =
      *date == "-" ? std::optional(kUndated) : ParseW3cDateTime(*date);
  const std::optional<std::uint64_t> bytes = NumberOf<std::uint64_t>(*size);
  const std::optional<std::time_t> modified = NumberOf<std::time_t>(*mtime);
  if (!parsed || !seconds || !bytes || !modified) return std::nullopt;
  record.digest = *parsed;
  record.date = *seconds;
  // "2026-12-31" has 10 characters; the form with a time is longer and "-" is a single one.
  record.date_only = date->size() == 10;
  record.size = *bytes;
  record.mtime = *modified;
  // The URL is a view into the caller's line, good only as long as that text stands.
  return std::pair{line, record};
}

}  // namespace

// Takes a file's bytes in pieces, each whole line as it comes.
class ContentDates::Reader {
 public:
  using Take = std::function<void(std::string_view url, const ContentRecord&)>;
  explicit Reader(Take take) : take_(std::move(take)) {}

  // False once the file is found faulty: nothing further counts.
  bool Add(std::string_view piece) {
    while (problem_.empty() && !piece.empty()) {
      const std::size_t end = piece.find('\n');
      if (end == std::string_view::npos) {
        // The start of a line whose end is in a later piece. The bound keeps a file without line
        // ends from piling up in memory; beside its URL, a record as AppendDatesLine writes it
        // takes at most 32 + 20 + 20 + 20 characters and 4 tabs, 96 in all, well within the 128
        // allowed.
        held_.append(piece);
        if (held_.size() > kMostLine) problem_ = "a line too long for a record";
        return problem_.empty();
      }
      if (held_.empty()) {
        Line(piece.substr(0, end));
      } else {
        held_.append(piece.substr(0, end));
        Line(held_);
        held_.clear();
      }
      piece.remove_prefix(end + 1);
    }
    return problem_.empty();
  }
  // The file's fault, once every piece is in; "" for none.
  std::string Finish() {
    if (!problem_.empty()) return problem_;
    // Bytes after the last line that have no line end never reach Line, so they are caught here.
    if (ended_) return held_.empty() ? problem_ : problem_ = "it goes on past its last line";
    if (lines_ == 0 && held_.empty()) return problem_ = "it is empty";
    // A first line cut short is still ours by its start.
    const std::string_view first = std::string_view(kFirstWords).substr(0, kFirstWords.find(' '));
    if (lines_ == 0 && !held_.starts_with(first)) {
      return problem_ = "it is not a dates file of crear-sitemap's";
    }
    problem_ = "it is cut short";
    return problem_;
  }
  unsigned rules() const { return rules_; }

 private:
  void Line(std::string_view line) {
    ++lines_;
    if (ended_) {
      problem_ = "it goes on past its last line";
      return;
    }
    if (lines_ == 1) {
      const std::optional<unsigned> rules =
          line.starts_with(kFirstWords) ? NumberOf<unsigned>(line.substr(kFirstWords.size()))
                                        : std::nullopt;
      if (!rules) {
        problem_ = "it is not a dates file of crear-sitemap's";
        return;
      }
      rules_ = *rules;
      return;
    }
    if (line.starts_with("end\t")) {
      // A count that is no number gives an empty optional, which is unequal to any count, so it is
      // a fault too.
      if (NumberOf<std::uint64_t>(line.substr(4)) != records_) {
        problem_ = "its last line counts another number of records";
      }
      ended_ = true;
      return;
    }
    const auto record = RecordOf(line);
    if (!record) {
      problem_ = "line " + std::to_string(lines_) + " is no record";
      return;
    }
    ++records_;
    take_(record->first, record->second);
  }

  Take take_;
  std::string held_;
  std::string problem_;
  std::uint64_t lines_ = 0;
  std::uint64_t records_ = 0;
  unsigned rules_ = 0;
  bool ended_ = false;
};

namespace {

// Reads the file at `path` into `reader`; its fault, "" for none. `present` says whether
// anything stands there.
std::string ReadInto(const std::string& path, ContentDates::Reader& reader, bool* present);

}  // namespace

ContentDates ContentDates::Collect(const std::function<std::string(Reader&)>& read) {
  ContentDates dates;
  // Only the hash is kept, since `url` points into the reader's buffers and is gone after the
  // call.
  Reader reader([&dates](std::string_view url, const ContentRecord& record) {
    dates.records_.emplace_back(std::hash<std::string_view>{}(url), record);
  });
  dates.problem_ = read(reader);
  // Set even when there is a problem; it stays 0 if the first line was not accepted.
  dates.rules_ = reader.rules();
  // Sorted stably, so that of two records of one URL the first counts.
  std::stable_sort(dates.records_.begin(), dates.records_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return dates;
}

ContentDates ContentDates::Parse(std::string_view text) {
  ContentDates dates = Collect([text](Reader& reader) {
    // The result of Add can be ignored: Finish returns the same fault first.
    reader.Add(text);
    return reader.Finish();
  });
  dates.present_ = true;
  return dates;
}

ContentDates ContentDates::Read(const std::string& path) {
  bool present = false;
  ContentDates dates =
      Collect([&path, &present](Reader& reader) { return ReadInto(path, reader, &present); });
  dates.path_ = path;
  dates.present_ = present;
  return dates;
}

// Nothing is sorted or dropped here: a URL that stands twice is passed twice. The fault that ends
// the reading is not reported.
void ContentDates::ForEach(const std::string& path, const Reader::Take& take) {
  Reader reader(take);
  bool present = false;
  ReadInto(path, reader, &present);
}

namespace {

std::string ReadInto(const std::string& path, ContentDates::Reader& reader, bool* present) {
  *present = false;
  // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. O_NONBLOCK
  // keeps a named pipe without a writer from blocking the open before the file type can be
  // checked.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return {};
    *present = true;
    if (errno == ELOOP) return "it is a link, which is never followed";
    return std::strerror(errno);
  }
  *present = true;
  struct stat st {};
  // Asked of the open descriptor, not the path, so the answer is about the very file that is read.
  if (fstat(fd.get(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is no regular file";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxDatesBytes) {
    return "it holds more than " + std::to_string(kMaxDatesBytes) + " bytes";
  }
  std::string piece(std::size_t{1} << 16, '\0');
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = read(fd.get(), piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    if (n == 0) break;
    // Counted again while reading, because the file can grow after fstat gave its size.
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxDatesBytes) {
      return "it holds more than " + std::to_string(kMaxDatesBytes) + " bytes";
    }
    if (!reader.Add(std::string_view(piece.data(), static_cast<std::size_t>(n)))) break;
  }
  return reader.Finish();
}

}  // namespace

// The pointer leads into records_ and lasts as long as this object is neither changed nor
// destroyed. lower_bound lands on the first of equal keys, which the stable sort left in file
// order.
const ContentRecord* ContentDates::Find(std::string_view url) const {
  const std::size_t key = std::hash<std::string_view>{}(url);
  const auto at =
      std::lower_bound(records_.begin(), records_.end(), key,
                       [](const auto& record, std::size_t k) { return record.first < k; });
  return at != records_.end() && at->first == key ? &at->second : nullptr;
}

bool IsDatesFileStart(std::string_view bytes) {
  return bytes.starts_with(kFirstWords.substr(0, kFirstWords.find('\t')));
}

std::string DatesFirstLine(unsigned rules) {
  return std::string(kFirstWords) + std::to_string(rules) + "\n";
}

// The counterpart of RecordOf, with the fields in the same order. `url` is written unchecked, so
// it must meet IsUrlText for the line to be read back.
void AppendDatesLine(std::string& out, std::string_view url, const ContentRecord& record) {
  out += HexOf(record.digest);
  out += '\t';
  std::string date = "-";
  if (record.date != kUndated) {
    // A year no sitemap can carry is kept as the clock's start: no entry carries it.
    date = "1970-01-01T00:00:00Z";
    if (const std::optional<DateTime> utc = UtcDateTime(record.date)) {
      // `date` is assigned only if Iso8601Date returns, so a Failure leaves the 1970 text in
      // place.
      try {
        date = Iso8601Date(*utc, 0);
      } catch (const Failure&) {
      }
    }
    // Cuts "2026-12-31T10:00:00Z" to "2026-12-31". It is inside the block for dated records, as
    // resize would pad "-" with null characters.
    if (record.date_only) date.resize(10);
  }
  out += date;
  out += '\t';
  out += std::to_string(record.size);
  out += '\t';
  out += std::to_string(record.mtime);
  out += '\t';
  out.append(url);
  out += '\n';
}

std::string DatesLastLine(std::uint64_t records) {
  return "end\t" + std::to_string(records) + "\n";
}

}  // namespace crear

/*
 * Turns a site's commit id and path dates into one text file and back. The text is a magic line,
 * the site's path, the commit, a line for each dated path, and a last line with a hash of what
 * stands before it. Writer and reader spell out this layout separately, so a change to one needs
 * the same change to the other and a new magic line. The reader gives up at the first mismatch and
 * returns none. The same hash also names the file.
 */
#include "engine/history/history_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/real_file_system.h"

namespace crear {
namespace {

// Bumped whenever what is kept, or how it is worked out, changes.
constexpr std::string_view kMagic = "crear-sitemap git dates 1\n";
// More than the dates of any site: a file past it is no cache of ours.
constexpr std::size_t kMostBytes = 1024 * 1024 * 1024;

// Unsigned arithmetic, so the product wraps without harm. The result both names the file and
// closes it: after a change here, caches already kept go unread.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  // to_chars writes neither leading zeros nor a terminator, so the zeros are put in front: 0xab
  // becomes fourteen zeros and "ab". The reader relies on the fixed width of 16.
  const auto end = std::to_chars(text, text + 16, value, 16).ptr;
  return std::string(16 - static_cast<std::size_t>(end - text), '0') + std::string(text, end);
}

// "<length>:<bytes>", so that a name may hold any byte, a newline too.
void AppendField(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

// Reads what AppendField wrote, from `in`; none where it is not that.
std::optional<std::string_view> ReadField(std::string_view& in) {
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), length);
  // The end of the input is tested before `*end` is read. From "3:abc\n" the field is "abc", and
  // "\n" stays in `in`.
  if (error != std::errc() || end == in.data() || end == in.data() + in.size() || *end != ':') {
    return std::nullopt;
  }
  in.remove_prefix(static_cast<std::size_t>(end - in.data()) + 1);
  // substr would quietly shorten a field that claims more bytes than are left. `in` has already
  // moved here, so a caller cannot try again from the same place.
  if (length > in.size()) return std::nullopt;
  const std::string_view field = in.substr(0, length);
  in.remove_prefix(length);
  return field;
}

bool Expect(std::string_view& in, std::string_view text) {
  if (!in.starts_with(text)) return false;
  in.remove_prefix(text.size());
  return true;
}

template <typename Number>
std::optional<Number> ReadNumber(std::string_view& in) {
  Number value{};
  const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
  // A leading minus is accepted for signed types, so times before 1970 survive the round trip.
  if (error != std::errc() || end == in.data()) return std::nullopt;
  in.remove_prefix(static_cast<std::size_t>(end - in.data()));
  return value;
}

bool IsHexId(std::string_view id) {
  return (id.size() == 40 || id.size() == 64) &&
         id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> DefaultHistoryCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A variable that is set but empty fails the '/' test too, and falls through to the next choice.
  if (xdg != nullptr && xdg[0] == '/') return JoinPath(xdg, "crear-sitemap");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return JoinPath(JoinPath(home, ".cache"), "crear-sitemap");
  return std::nullopt;
}

std::string HistoryCacheFile(const std::string& folder, std::string_view site) {
  return JoinPath(folder, "git-dates-" + Hex(Fnv1a(site)));
}

std::optional<CachedDates> ReadHistoryCache(const std::string& file, std::string_view site) {
  std::string text;
  try {
    RealFileSystem fs;
    const std::unique_ptr<ReadableFile> opened = OpenIfPresent(fs, file);
    if (!opened || opened->Length() > kMostBytes) return std::nullopt;
    // One byte over the limit is asked for, so that a file that grew after the length test shows
    // itself below.
    text = opened->ReadUpTo(kMostBytes + 1);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (text.size() > kMostBytes) return std::nullopt;
  // The sum covers everything before its own line.
  const std::size_t sum_at = text.rfind("sum ");
  if (sum_at == std::string::npos || text.size() != sum_at + 4 + 16 + 1 || text.back() != '\n' ||
      text.compare(sum_at + 4, 16, Hex(Fnv1a(std::string_view(text).substr(0, sum_at)))) != 0) {
    return std::nullopt;
  }
  std::string_view in = std::string_view(text).substr(0, sum_at);
  CachedDates dates;
  const std::optional<std::string_view> key =
      Expect(in, kMagic) && Expect(in, "site ") ? ReadField(in) : std::nullopt;
  // Two sites may hash to one file name, so the full path kept inside decides whose dates these
  // are.
  if (!key || *key != site || !Expect(in, "\ncommit ")) return std::nullopt;
  const std::size_t end = in.find('\n');
  if (end == std::string_view::npos || !IsHexId(in.substr(0, end))) return std::nullopt;
  dates.commit = std::string(in.substr(0, end));
  in.remove_prefix(end + 1);
  // A record is "1700000000 12:/docs/a.html\n". No records at all is a valid cache; one bad record
  // discards the whole.
  while (!in.empty()) {
    const std::optional<long long> time = ReadNumber<long long>(in);
    if (!time || !Expect(in, " ")) return std::nullopt;
    const std::optional<std::string_view> path = ReadField(in);
    if (!path || path->empty() || path->front() != '/' || !Expect(in, "\n")) return std::nullopt;
    // Written in order: each goes at the end, in constant time.
    dates.committed.emplace_hint(dates.committed.end(), std::string(*path),
                                 static_cast<std::time_t>(*time));
  }
  return dates;
}

bool WriteHistoryCache(const std::string& file, std::string_view site, const CachedDates& dates) {
  std::string text(kMagic);
  text += "site ";
  AppendField(text, site);
  text += "\ncommit " + dates.commit + "\n";
  text.reserve(text.size() + dates.committed.size() * 48);
  for (const auto& [path, time] : dates.committed) {
    char number[24];
    const auto end =
        std::to_chars(number, number + sizeof number, static_cast<long long>(time)).ptr;
    text.append(number, end);
    text += ' ';
    AppendField(text, path);
    text += '\n';
  }
  // The hash is taken before this line is appended, just as the reader cuts the text at "sum ".
  text += "sum " + Hex(Fnv1a(text)) + "\n";
  // Each missing folder of the path, private to the user.
  const std::size_t slash = file.rfind('/');
  // The search starts at 1 to pass over the root: "/a/b/f" makes "/a", then "/a/b". A folder that
  // exists already is no failure.
  for (std::size_t at = file.find('/', 1); at != std::string::npos && at <= slash;
       at = file.find('/', at + 1)) {
    if (mkdir(file.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  try {
    const std::unique_ptr<FileReplacement> replacement =
        BeginReplacingFile(file, AtPath::kReplaceWhatIsThere);
    replacement->Write(text);
    replacement->Commit();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace crear

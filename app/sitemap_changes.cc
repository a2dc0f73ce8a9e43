#include "app/sitemap_changes.h"

#include <algorithm>
#include <deque>
#include <functional>

#include "app/sets/sitemap_reader.h"
#include "engine/protocol/w3c_date.h"
#include "platform/text.h"
#include "platform/text_arena.h"

namespace crear {
namespace {

// A lastmod as the changes compare it, 0 for none: in the top bits its kind, below them
// an instant to the second (fractions ignored), a day (a date alone), or the hash of a text
// that is no W3C date-time. Bit 63 stays free for the table's mark.
enum : std::uint64_t { kInstant = 1, kDay = 2, kText = 3 };
constexpr int kKindShift = 61;
constexpr std::uint64_t kValueMask = (std::uint64_t{1} << kKindShift) - 1;
constexpr std::int64_t kBias = std::int64_t{1} << 59;  // years before 1970 stay positive
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::int64_t DayOf(std::int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds - 1) / kSecondsPerDay) - 1;
}

std::uint64_t DateKey(std::string_view text) {
  if (const std::optional<std::time_t> seconds = ParseW3cDateTime(text)) {
    const bool day = text.size() == 10;  // YYYY-MM-DD
    const std::int64_t value = day ? DayOf(*seconds) : *seconds;
    return ((day ? kDay : kInstant) << kKindShift) |
           (static_cast<std::uint64_t>(value + kBias) & kValueMask);
  }
  return (kText << kKindShift) | (std::hash<std::string_view>{}(text)&kValueMask);
}

// Whether two lastmods (neither none) name the same time: a date alone is any time of that
// day in UTC; a text that is no date equals only itself.
bool SameDate(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t kind_a = a >> kKindShift, kind_b = b >> kKindShift;
  if (kind_a == kind_b || kind_a == kText || kind_b == kText) return a == b;
  const auto value = [](std::uint64_t key) {
    return static_cast<std::int64_t>(key & kValueMask) - kBias;
  };
  const std::int64_t day = kind_a == kDay ? value(a) : value(b);
  const std::int64_t instant = kind_a == kInstant ? value(a) : value(b);
  return DayOf(instant) == day;
}

}  // namespace

// The earlier set's URLs, each once, in order, with what the new set says of them.
struct ChangesList::Table {
  // Each URL's lastmod as DateKey makes it (0: none), its top bit set once the new set has
  // it.
  static constexpr std::uint64_t kSeen = std::uint64_t{1} << 63;
  TextSet texts;
  std::deque<std::uint64_t> urls;  // by the texts' numbers

  std::uint64_t* Find(std::string_view text) {
    const std::int64_t found = texts.Find(text);
    return found < 0 ? nullptr : &urls[static_cast<std::size_t>(found)];
  }
  void Add(std::string_view text, std::uint64_t lastmod) {
    bool added = false;
    texts.Intern(text, &added);
    if (added) urls.push_back(lastmod);  // listed twice: once is enough
  }
};

ChangesList::ChangesList(const std::string& file) : table_(std::make_unique<Table>()) {
  Read(file);
}

ChangesList::~ChangesList() = default;

void ChangesList::Add(std::string_view url, std::string_view lastmod) {
  table_->Add(url, lastmod.empty() ? 0 : DateKey(TrimBlanks(lastmod)));
}

void ChangesList::Read(const std::string& file) {
  ReadSitemapSet(
      file, [this](std::string_view url, std::string_view lastmod) { Add(url, lastmod); },
      // The first thing found wrong is the one said.
      [this](const std::string& problem) {
        if (unreadable_.empty()) unreadable_ = problem;
      });
}

void ChangesList::Entry(std::string_view url, std::string_view lastmod, std::string& out,
                        ContentChange content) {
  std::uint64_t* old = table_->Find(url);
  if (old == nullptr) {
    out.append("+ ").append(url).append("\n");
    return;
  }
  const std::uint64_t was = *old & ~Table::kSeen;
  *old |= Table::kSeen;
  // Dated by content against a record: changed exactly where the digest did.
  if (content == ContentChange::kChanged) {
    out.append("~ ").append(url).append("\n");
    return;
  }
  if (content == ContentChange::kUnchanged || content == ContentChange::kRulesChanged) return;
  // Another date; where either set has none (a text sitemap), nothing can be told.
  if (was != 0 && !lastmod.empty() && !SameDate(was, DateKey(TrimBlanks(lastmod)))) {
    out.append("~ ").append(url).append("\n");
  }
}

void HeldBackUrls::Add(const std::string& url, bool below) {
  if (below) {
    below_.push_back(url);
  } else {
    urls_.insert(url);
  }
}

bool HeldBackUrls::Holds(std::string_view url) const {
  return urls_.contains(std::string(url)) ||
         std::any_of(below_.begin(), below_.end(),
                     [url](const std::string& prefix) { return url.starts_with(prefix); });
}

void ChangesList::HoldBack(const std::string& url, bool below) { held_.Add(url, below); }

void ChangesList::Removed(std::string& out) {
  for (std::uint32_t i = 0; i < table_->urls.size(); ++i) {
    if (table_->urls[i] & Table::kSeen) continue;
    const std::string_view url = table_->texts.Get(i);
    if (held_.Holds(url)) {
      ++held_back_;
      continue;
    }
    out.append("- ").append(url).append("\n");
  }
}

}  // namespace crear

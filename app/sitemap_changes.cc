#include "app/sitemap_changes.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "app/sets/sitemap_reader.h"
#include "engine/protocol/w3c_date.h"
#include "platform/text.h"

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

// The earlier set's URLs, each once, with what the new set says of them: each by two
// hashes, 128 bits from two unrelated functions (two texts of a site never share both), so
// that a million URLs take 32 MB rather than their 70 MB of text. Those the new set lacks
// are found again, with their text, by reading the earlier set a second time.
struct ChangesList::Table {
  // Each URL's lastmod as DateKey makes it (0: none), its top bit set once the new set has
  // it (or once it is listed as removed).
  static constexpr std::uint64_t kSeen = std::uint64_t{1} << 63;
  struct Url {
    std::uint64_t first, second;  // its hashes
    std::uint64_t lastmod;
  };
  std::deque<Url> urls;              // blocks: never copied whole as they grow
  std::size_t seen = 0;              // of them, those the new set has
  std::vector<std::uint32_t> slots;  // 1 + a number in `urls`; 0: empty; at most 3/4 full

  static std::uint64_t SecondHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return hash;
  }
  // The slot where `text`, with its first hash `first`, is or would go.
  std::size_t SlotOf(std::uint64_t first, std::uint64_t second) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = first & mask;; at = (at + 1) & mask) {
      const std::uint32_t number = slots[at];
      if (number == 0) return at;
      const Url& url = urls[number - 1];
      if (url.first == first && url.second == second) return at;
    }
  }
  std::uint64_t* Find(std::string_view text) {
    if (slots.empty()) return nullptr;
    const std::uint64_t first = std::hash<std::string_view>{}(text);
    const std::uint32_t number = slots[SlotOf(first, SecondHash(text))];
    return number == 0 ? nullptr : &urls[number - 1].lastmod;
  }
  void Add(std::string_view text, std::uint64_t lastmod) {
    if (4 * (urls.size() + 1) > 3 * slots.size()) Grow();
    const std::uint64_t first = std::hash<std::string_view>{}(text);
    const std::uint64_t second = SecondHash(text);
    const std::size_t at = SlotOf(first, second);
    if (slots[at] != 0) return;  // listed twice: once is enough
    urls.push_back(Url{first, second, lastmod});
    slots[at] = static_cast<std::uint32_t>(urls.size());
  }
  void Grow() {
    slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), 0);
    for (std::size_t i = 0; i < urls.size(); ++i) {
      slots[SlotOf(urls[i].first, urls[i].second)] = static_cast<std::uint32_t>(i + 1);
    }
  }
};

ChangesList::ChangesList(const std::string& file) : table_(std::make_unique<Table>()), file_(file) {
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
  if ((*old & Table::kSeen) == 0) ++table_->seen;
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
  if (table_->seen == table_->urls.size()) return;  // none removed: no second reading
  // The earlier set read again, in its order, for the text of each URL the new set lacks;
  // its problems were said by the first reading.
  ReadSitemapSet(
      file_,
      [&](std::string_view url, std::string_view) {
        std::uint64_t* const lastmod = table_->Find(url);
        if (lastmod == nullptr || (*lastmod & Table::kSeen) != 0) return;
        *lastmod |= Table::kSeen;  // said once, where it is first listed
        if (held_.Holds(url)) {
          ++held_back_;
          return;
        }
        out.append("- ").append(url).append("\n");
      },
      [](const std::string&) {});
}

}  // namespace crear

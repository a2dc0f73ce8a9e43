#include "app/sitemap_changes.h"

#include <algorithm>
#include <deque>
#include <functional>

#include "app/sets/sitemap_reader.h"
#include "platform/text_arena.h"

namespace crear {
namespace {

// A lastmod as its hash, in 63 bits and never 0, which stands for none.
std::uint64_t HashOf(std::string_view text) {
  const std::uint64_t hash = std::hash<std::string_view>{}(text) >> 1;
  return hash == 0 ? 1 : hash;
}

}  // namespace

// The earlier set's URLs, each once, in order, with what the new set says of them.
struct ChangesList::Table {
  // Each URL's lastmod as a hash (0: none), its top bit set once the new set has it.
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
  table_->Add(url, lastmod.empty() ? 0 : HashOf(lastmod));
}

void ChangesList::Read(const std::string& file) {
  ReadSitemapSet(
      file, [this](std::string_view url, std::string_view lastmod) { Add(url, lastmod); },
      // The first thing found wrong is the one said.
      [this](const std::string& problem) {
        if (unreadable_.empty()) unreadable_ = problem;
      });
}

void ChangesList::Entry(std::string_view url, std::string_view lastmod, std::string& out) {
  std::uint64_t* old = table_->Find(url);
  if (old == nullptr) {
    out.append("+ ").append(url).append("\n");
    return;
  }
  const std::uint64_t was = *old & ~Table::kSeen;
  *old |= Table::kSeen;
  // Another date; where either set has none (a text sitemap), nothing can be told.
  if (was != 0 && !lastmod.empty() && was != HashOf(lastmod)) {
    out.append("~ ").append(url).append("\n");
  }
}

void ChangesList::HoldBack(const std::string& url, bool below) {
  if (below) {
    held_below_.push_back(url);
  } else {
    held_urls_.insert(url);
  }
}

void ChangesList::Removed(std::string& out) {
  for (std::uint32_t i = 0; i < table_->urls.size(); ++i) {
    if (table_->urls[i] & Table::kSeen) continue;
    const std::string_view url = table_->texts.Get(i);
    if (held_urls_.contains(std::string(url)) ||
        std::any_of(held_below_.begin(), held_below_.end(),
                    [url](const std::string& prefix) { return url.starts_with(prefix); })) {
      ++held_back_;
      continue;
    }
    out.append("- ").append(url).append("\n");
  }
}

}  // namespace crear

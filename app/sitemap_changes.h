// --changes: what a run changed in the sitemap set that -o names, for a site build to hand to a
// search engine's submission API or a cache purge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/walk/url_entry.h"

namespace crear {

// The URLs a run could not judge (RunObserver::OnHeldBack): each alone, or every URL that
// starts with it. Used from one thread.
class HeldBackUrls final {
 public:
  void Add(const std::string& url, bool below);
  bool Holds(std::string_view url) const;
  bool empty() const { return urls_.empty() && below_.empty(); }

 private:
  std::unordered_set<std::string> urls_;
  std::vector<std::string> below_;
};

// The earlier set's URLs, held compactly (each URL once, as hashes, its lastmod as a
// hash), and the new set's entries compared with them as they come. Used from one thread.
class ChangesList final {
 public:
  // Reads the set that the file at `file` holds (ReadSitemapSet): a sitemap, or an index
  // with its children; plain or gzip, XML or text; each file no more than the protocol allows. None
  // there (a first run) gives an empty set, so that every URL is listed as added. Never
  // throws but bad_alloc.
  explicit ChangesList(const std::string& file);
  ~ChangesList();
  ChangesList(const ChangesList&) = delete;
  ChangesList& operator=(const ChangesList&) = delete;

  // Why the earlier set could not be read whole (cut short, over the protocol's size, not
  // a sitemap), its changes then being listed from what could be read; "" when it could.
  const std::string& unreadable() const { return unreadable_; }

  // An entry of the new set, in its order: appends "+ URL\n" to `out` when the earlier set
  // has no `url`, "~ URL\n" when both date it and the dates name other times (compared as
  // instants: "+00:00" is "Z", fractions of a second are ignored, a date alone is any time
  // of its day in UTC). Where `content` compares the entry with a record of an earlier
  // run (lastmod = "content"), "~ URL\n" exactly when it says changed.
  void Entry(std::string_view url, std::string_view lastmod, std::string& out,
             ContentChange content = ContentChange::kNone);
  // The URL `url` (with `below`, every URL starting with it) was not judged this run:
  // it is neither added nor removed.
  void HoldBack(const std::string& url, bool below);
  // Once the new set is whole: "- URL\n" for each URL of the earlier set that the new one
  // lacks and that was not held back, in the earlier set's order, read again from where
  // it was read at the start (which must not be replaced before). Call once.
  void Removed(std::string& out);
  // The earlier set's URLs that Removed held back.
  std::uint64_t held_back() const { return held_back_; }

 private:
  struct Table;
  void Read(const std::string& file);
  void Add(std::string_view url, std::string_view lastmod);

  std::unique_ptr<Table> table_;
  std::string file_;
  std::string unreadable_;
  HeldBackUrls held_;
  std::uint64_t held_back_ = 0;
};

}  // namespace crear

// IndexNow: telling the search engines that take push notices which URLs a run added,
// changed and removed. One key (its file on the site proves the site is ours) and one JSON
// POST per batch of URLs; the engines that take it share what they receive. This unit owns
// the list of URLs still to push (read, staged with the run's set, rewritten after the
// push), the host filter, and the push after the set is in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/http_client.h"

namespace crear {

// The protocol's most URLs in one request.
inline constexpr std::size_t kIndexNowBatch = 10'000;

struct IndexNowPush {
  std::string endpoint;                // "https://api.indexnow.org/indexnow"
  std::string host;                    // the site's host, as its URLs write it
  std::string key;                     // the key, as its file holds it
  std::string key_location;            // the URL of the key's file
  std::size_t batch = kIndexNowBatch;  // URLs in one request, at most
  // Each batch is tried up to `attempts` times, while the endpoint answers 429 or 5xx or
  // no answer comes; between tries the wait doubles from `first_wait`, or is what the
  // answer's Retry-After says where that is longer. All the waits of a push together are
  // at most `most_waited`: one that would pass it is not waited, and the push stops there.
  int attempts = 5;
  std::chrono::milliseconds first_wait = std::chrono::seconds(1);
  std::chrono::milliseconds most_waited = std::chrono::seconds(120);
  // The most one request may take, and the whole push with its waits: a push that has
  // taken `whole_limit` sends nothing more, and what it did not send is kept.
  std::chrono::milliseconds time_limit = std::chrono::seconds(30);
  std::chrono::milliseconds whole_limit = std::chrono::minutes(10);
  // Waits that long; none: sleeps. Tests count the waits instead.
  std::function<void(std::chrono::milliseconds)> wait = {};
  // The clock an HTTP date in Retry-After is read against; none: the system's.
  std::function<std::time_t()> now = {};
  // The clock the whole push is timed by; none: the steady clock. Tests move their own.
  std::function<std::chrono::steady_clock::time_point()> clock = {};
};

struct PushOutcome {
  std::size_t pushed = 0;               // URLs the endpoint took
  std::size_t requests = 0;             // requests sent, tries again and redirections included
  std::vector<std::string> not_pushed;  // the URLs it did not take, in their order
  std::string failure;                  // why not; empty when every URL was taken
};

// Fills `batch` (emptied first) with the next URLs to push, at most `most`; false when
// none is left. May throw Failure, which the push lets through.
using NextUrls = std::function<bool(std::vector<std::string>& batch, std::size_t most)>;

// POSTs the URLs that `next` hands out to the endpoint in batches; as the vector form
// below, but `not_pushed` stays empty: the batch that failed is the last one handed out.
PushOutcome PushToIndexNow(HttpClient& client, const IndexNowPush& push, const NextUrls& next);

// POSTs `urls` to the endpoint in batches. 200 and 202 take a batch; a redirection is
// followed only to the endpoint's own host (another host's is a failure); 429, 5xx and no
// answer are tried again as IndexNowPush says; any other status is a failure that names
// the endpoint's answer. After a failure nothing more is sent. Never throws but bad_alloc.
PushOutcome PushToIndexNow(HttpClient& client, const IndexNowPush& push,
                           const std::vector<std::string>& urls);

// The JSON of one request: host, key, keyLocation and urlList.
std::string IndexNowBody(const IndexNowPush& push, const std::string* first, std::size_t count);

// A Retry-After header's wait: its seconds, or the time to its HTTP date from `now`; none
// for what is neither.
std::optional<std::chrono::seconds> RetryAfter(std::string_view header, std::time_t now);

// A fresh key from the system's random source: 32 hexadecimal digits. Throws Failure where
// the source cannot be read.
std::string NewIndexNowKey();

// The list of URLs still to push kept beside the sitemap FILE: FILE.indexnow.
std::string NotPushedListOf(const std::string& file);

// Whether `url` may be pushed for the site at `host`: an absolute http or https URL of that
// host (case ignored), with no blank or control character, no longer than the protocol
// allows.
bool IsUrlToPush(std::string_view url, std::string_view host);

// The most a list still to push may hold; a bigger one is none of ours.
inline constexpr std::uint64_t kMaxNotPushed = std::uint64_t{1} << 30;

// That list, read as what a stranger may have written, since anyone who writes to the
// site's folder may have put it there: opened without following a link, read in pieces and
// never whole, each line checked. Only URLs that IsUrlToPush takes are handed on; other
// lines are dropped and counted. Used from one thread.
class NotPushedList final {
 public:
  // Opens the list at `path` and reads it through once to check it; none there is an
  // empty list. One that is a link or no regular file, that is not text (a NUL byte, or a
  // line that is not UTF-8), that holds more than kMaxNotPushed bytes or cannot be read is
  // not usable: problem() says why, and it is to be left as it is. Never throws but
  // bad_alloc.
  NotPushedList(std::string path, std::string host);
  ~NotPushedList();
  NotPushedList(const NotPushedList&) = delete;
  NotPushedList& operator=(const NotPushedList&) = delete;

  const std::string& path() const { return path_; }
  bool present() const { return present_; }                // a file of some kind stands there
  const std::string& problem() const { return problem_; }  // "" when usable
  std::uint64_t urls() const { return urls_; }             // the URLs it hands on
  std::uint64_t dropped() const { return dropped_; }       // the lines dropped

  // Calls `take` with each URL from byte `from` on, in order, and the byte after its line;
  // stops where `take` answers false. Nothing for a list that is not usable. Throws
  // Failure where the list cannot be read again.
  void ForEach(std::uint64_t from,
               const std::function<bool(std::string_view url, std::uint64_t next)>& take) const;

 private:
  enum class Line { kUrl, kDropped, kNotText };
  // Reads from `from`, calling `line` with each line's kind, text and next byte, until it
  // answers false. Throws Failure where a read fails.
  void Scan(std::uint64_t from,
            const std::function<bool(Line, std::string_view, std::uint64_t)>& line) const;

  std::string path_;
  std::string host_;
  int fd_ = -1;
  bool present_ = false;
  std::string problem_;
  std::uint64_t urls_ = 0;
  std::uint64_t dropped_ = 0;
};

// This run's URLs to push: what its set added, changed and removed, of the site's host
// alone (IsUrlToPush), each once, in their order. Used from one thread.
class UrlsToPush final {
 public:
  explicit UrlsToPush(std::string host) : host_(std::move(host)) {}
  UrlsToPush(const UrlsToPush&) = delete;
  UrlsToPush& operator=(const UrlsToPush&) = delete;

  void Add(std::string_view url) {
    if (IsUrlToPush(url, host_) && !named_.contains(url)) named_.insert(urls_.emplace_back(url));
  }
  bool Names(std::string_view url) const { return named_.contains(url); }
  const std::deque<std::string>& urls() const { return urls_; }

 private:
  std::string host_;
  std::deque<std::string> urls_;  // a deque: the views of `named_` stay where they point
  std::unordered_set<std::string_view> named_;
};

// Stages in `set`, to take the earlier list's place beside the sitemap, the list still to
// push: the earlier list's URLs that `now` does not name, then `now`'s, in pieces. Nothing
// where the earlier list cannot be used (it is left as it is), or there is neither an
// earlier list nor a URL now. Throws Failure as FileSetWriter does, or where the earlier
// list cannot be read again.
void StageNotPushed(FileSetWriter& set, const NotPushedList& earlier, const UrlsToPush& now);

// Stages in `set` the key's file at `file`, holding `key` alone; whatever stands at that
// name (which the run has checked is ours) is replaced, never followed. Throws Failure as
// FileSetWriter does.
void StageKeyFile(FileSetWriter& set, const std::string& file, const std::string& key);

// How the push after the set is in place ended: every URL taken or kept as asked; the
// earlier list left unused (its URLs not pushed, the run's own pushed without it); or a
// failure that was said (the endpoint refused, a list not kept).
enum class PushEnding { kDone, kListUnused, kFailed };
struct PushChoices {
  bool keep_for_later = false;  // --no-indexnow: keep the list, push nothing
  bool quiet = false;           // say failures only
};

// Once the set is in place: pushes what the list still to push beside the sitemap holds
// (`earlier`'s path, as the set just wrote it), read in pieces, and keeps there what the
// endpoint did not take, rewritten in pieces from the batch that failed; the list is
// removed once all is taken. Where `earlier` could not be used, `now` is pushed from
// memory, and what is not taken cannot be kept. Each outcome is said. Never throws but
// bad_alloc.
PushEnding PushAfterCommit(HttpClient& client, const IndexNowPush& push, PushChoices choices,
                           const NotPushedList& earlier, const std::deque<std::string>& now,
                           const std::function<void(const std::string&)>& say);

}  // namespace crear

// IndexNow: telling the search engines that take push notices which URLs a run added,
// changed and removed. One key (its file on the site proves the site is ours) and one JSON
// POST per batch of URLs; the engines that take it share what they receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // The most one request may take.
  std::chrono::milliseconds time_limit = std::chrono::seconds(30);
  // Waits that long; none: sleeps. Tests count the waits instead.
  std::function<void(std::chrono::milliseconds)> wait = {};
  // The clock an HTTP date in Retry-After is read against; none: the system's.
  std::function<std::time_t()> now = {};
};

struct PushOutcome {
  std::size_t pushed = 0;               // URLs the endpoint took
  std::size_t requests = 0;             // requests sent, tries again and redirections included
  std::vector<std::string> not_pushed;  // the URLs it did not take, in their order
  std::string failure;                  // why not; empty when every URL was taken
};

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
// Reads that list (one URL a line, at most kMaxNotPushed bytes of it); none there gives an
// empty one. A list cut at the bound, or one that cannot be read, says so in `problem`.
inline constexpr std::size_t kMaxNotPushed = 64 * 1024 * 1024;
std::vector<std::string> ReadNotPushed(const std::string& list, std::string* problem);

}  // namespace crear

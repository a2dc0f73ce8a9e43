// The published site as the memory of a run that starts from an empty folder: where no
// earlier set stands beside -o, the set the site serves (its index and children, plain or
// gzip, XML or text) and its dates file, fetched into a private folder for the changes and
// the dates to compare with. Only the site's own host is asked, a redirection is followed
// only within it, and each file is bounded as the protocol bounds a sitemap.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/http_client.h"

namespace crear {

// A folder of the system's temporary folder, removed with all it holds.
class FetchFolder final {
 public:
  FetchFolder();  // throws Failure where none can be made
  ~FetchFolder();
  FetchFolder(const FetchFolder&) = delete;
  FetchFolder& operator=(const FetchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct FetchedSet {
  enum class Ending {
    kFetched,       // `file` holds the set, its children beside it
    kNotPublished,  // the site answers 404: a first publication
    kFailed,        // `failure` says what, naming the URL
  };
  Ending ending = Ending::kFailed;
  std::string failure;
  std::string file;                  // with kFetched: the set's index or sitemap
  std::optional<std::string> dates;  // with `dates_url` served: the dates file fetched
};

// How long a fetch of the whole set may take, its children and dates included.
inline constexpr std::chrono::milliseconds kMostFetchTime = std::chrono::minutes(10);

// Fetches the set at `url` (and with `dates_url` the dates file there, a 404 being none)
// through `client` into `folder`, each file within the client's time limit and all within
// `most`. Never throws but bad_alloc; a failure is an ending.
FetchedSet FetchEarlierSet(HttpClient& client, const std::string& url,
                           const std::optional<std::string>& dates_url, const FetchFolder& folder,
                           std::chrono::milliseconds most = kMostFetchTime);

}  // namespace crear

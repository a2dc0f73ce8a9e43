/*
 * Downloads the published set into a private folder, laid out as the set's reader expects it, so
 * that it can be read like a local one. The index comes first and is parsed from disk for its
 * children's locs; the children and then the dates file follow. FetchInto does one download with
 * its redirections, and FetchEarlierSet turns the results into one ending, the first failure
 * stopping the rest. One deadline covers the whole sequence. The FetchFolder must outlive any use
 * of the paths handed back, since its destructor deletes the files.
 */
#include "app/sets/earlier_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/sets/sitemap_reader.h"
#include "engine/history/content_dates.h"
#include "engine/protocol/protocol.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// Counted per file: five redirections are followed and a sixth fails, so one file costs at most
// six requests.
constexpr int kMostRedirections = 5;
// A gzip child may hold kMaxBytes once uncompressed; compressed, it is smaller.
constexpr std::uint64_t kMostSitemapBytes = kMaxBytes;

// How one GET ended.
struct Fetched {
  // When FetchInto returns, exactly one holds: found, missing, or a failure text that is not
  // empty.
  bool found = false;    // a 200: the file holds its body
  bool missing = false;  // a 404 (or 410)
  std::string failure;
};

using Clock = std::chrono::steady_clock;

// When the whole fetch must end, and how long it was given.
struct Deadline {
  Clock::time_point at;
  std::chrono::milliseconds given;
};

// GETs `url` into the file at `path`, following redirections within `site`, never
// keeping more than `most` bytes, nor asking past `deadline`.
Fetched FetchInto(HttpClient& client, std::string url, const std::string& site,
                  const std::string& path, std::uint64_t most, const Deadline& deadline) {
  Fetched fetched;
  for (int redirections = 0;; ++redirections) {
    // Worked out again for each request, so that redirections and earlier files use up the same
    // allowance; less than a whole millisecond counts as none.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - Clock::now());
    if (left.count() <= 0) {
      fetched.failure = "the " + std::to_string(deadline.given.count() / 1000) +
                        " s allowed for the published set ran out before " + url;
      return fetched;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Opened afresh for each request: O_TRUNC drops whatever the answer to a redirection left, so
    // the last answer's body stands alone. O_NOFOLLOW refuses a link at that place.
    const UniqueFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      fetched.failure = std::string("cannot keep it: ") + std::strerror(errno);
      return fetched;
    }
    std::uint64_t got = 0;
    bool unwritten = false;
    HttpRequest request;
    request.url = url;
    request.time_limit = std::min(request.time_limit, left);
    const HttpAnswer answer = client.Get(request, [&](std::string_view piece) {
      // Counted before writing, so the piece that passes the bound is not written; a body of
      // exactly `most` bytes is still accepted.
      got += piece.size();
      if (got > most) return false;
      unwritten = !WriteAll(fd.get(), piece);
      return !unwritten;
    });
    if (got > most) {
      fetched.failure = url + " holds more than " + std::to_string(most) + " bytes";
      return fetched;
    }
    if (unwritten) {
      fetched.failure = "cannot keep " + url + ": " + std::strerror(errno);
      return fetched;
    }
    if (answer.status == 0) {
      fetched.failure = url + ": " + answer.failure;
      return fetched;
    }
    if (answer.status == 200) {
      fetched.found = true;
      return fetched;
    }
    if (answer.status == 404 || answer.status == 410) {
      fetched.missing = true;
      return fetched;
    }
    const bool redirection = answer.status >= 300 && answer.status < 400 && answer.location;
    if (!redirection) {
      fetched.failure = url + " answered " + std::to_string(answer.status);
      return fetched;
    }
    if (!SameSite(*answer.location, site)) {
      // What may hold a password is never printed.
      const std::string where = answer.location->find('@') == std::string::npos
                                    ? "'" + *answer.location + "'"
                                    : std::string("a URL with user information");
      fetched.failure =
          url + " redirects to " + where + ", off the site's host " + std::string(HostOf(site));
      return fetched;
    }
    if (redirections == kMostRedirections) {
      fetched.failure =
          url + " redirects more than " + std::to_string(kMostRedirections) + " times";
      return fetched;
    }
    url = *answer.location;
  }
}

// The place in `folder` where the set's reader looks for the child at `loc` (ChildFileOf's
// first candidate); none for a loc it never opens.
std::optional<std::string> ChildPlace(const std::string& folder, const std::string& loc) {
  std::string why;
  const std::optional<std::string> path = ChildPathOf(loc, &why);
  if (!path) return std::nullopt;
  return folder + "/" + *path;
}

}  // namespace

FetchFolder::FetchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "crear-earlier-XXXXXX").string();
  // mkdtemp replaces the X's in place and makes the folder for its owner alone (mode 0700).
  if (mkdtemp(pattern.data()) == nullptr) {
    throw Failure(errno, "FetchFolder",
                  "cannot make a folder for the earlier set: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

FetchFolder::~FetchFolder() {
  // The overload with an error code, since a destructor must not throw; a folder that cannot be
  // removed stays behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FetchedSet FetchEarlierSet(HttpClient& client, const std::string& url,
                           const std::optional<std::string>& dates_url, const FetchFolder& folder,
                           std::chrono::milliseconds most) {
  FetchedSet set;
  const Deadline deadline{Clock::now() + most, most};
  const std::string site = SiteOf(url);
  try {
    std::string_view name = UrlPath(url);
    // A path such as /maps/sitemap.xml.gz?v=2 gives sitemap.xml.gz; one that ends in a slash gives
    // an empty name, and sitemap.xml is taken.
    name = name.substr(0, name.find_first_of("?#"));
    name = name.substr(name.rfind('/') + 1);
    // The index's own name, for its format (".txt") and gzip to be told as beside -o.
    set.file = folder.path() + "/" +
               (name.empty() || name == "." || name == ".." ? std::string("sitemap.xml")
                                                            : PercentDecode(name));
    // Decoding can bring a slash back (a%2Fb.xml becomes a/b.xml), which would put the index in a
    // subfolder, away from its children. The search starts after the folder's own separator.
    if (set.file.find('/', folder.path().size() + 1) != std::string::npos) {
      set.file = folder.path() + "/sitemap.xml";
    }
    const Fetched index = FetchInto(client, url, site, set.file, kMostSitemapBytes, deadline);
    if (!index.failure.empty()) {
      set.failure = index.failure;
      return set;
    }
    if (index.missing) {
      set.ending = FetchedSet::Ending::kNotPublished;
      return set;
    }
    // An index's children, each from the site's host alone.
    std::vector<std::string> children;
    const SitemapEntryVisit none = [](std::string_view, std::string_view) {};
    const SitemapEntryVisit child = [&children](std::string_view loc, std::string_view) {
      children.emplace_back(loc);
    };
    // Read for its children alone: a plain sitemap's entries go to `none`, and the loop below then
    // has nothing to fetch.
    ReadSitemapFile(set.file, none, &child);
    for (const std::string& loc : children) {
      const std::optional<std::string> place = ChildPlace(folder.path(), loc);
      // What the reader will name as it reads the set.
      if (!place || !SameSite(loc, site) || *place == set.file) continue;
      const Fetched fetched = FetchInto(client, loc, site, *place, kMostSitemapBytes, deadline);
      if (!fetched.failure.empty()) {
        set.failure = fetched.failure;
        return set;
      }
      // FetchInto makes the file before it asks, so a 404 leaves one behind; once removed, the
      // child is absent for the reader rather than an empty or wrong sitemap.
      if (fetched.missing) unlink(place->c_str());
    }
    if (dates_url) {
      const std::string dates = set.file + ".dates";
      const Fetched fetched = FetchInto(client, *dates_url, site, dates, kMaxDatesBytes, deadline);
      if (!fetched.failure.empty()) {
        set.failure = fetched.failure;
        return set;
      }
      if (fetched.found) set.dates = dates;
    }
  } catch (const std::exception& e) {
    set.failure = std::string("cannot keep the earlier set: ") + e.what();
    return set;
  }
  // The returns above that carry a failure rely on `ending` starting as kFailed.
  set.ending = FetchedSet::Ending::kFetched;
  return set;
}

}  // namespace crear

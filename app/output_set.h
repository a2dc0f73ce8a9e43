// Every output of one command-line run as one set: the sitemap (its children and index, or
// standard output), the page for people with its pages (--html) and the list of changes
// (--changes), each fed the entries as the run makes them. Nothing is put in place before
// Commit, which renames every file at once (the changes first, the sitemap's index and
// the first page last), so that a run that fails or is stopped before leaves every earlier
// file byte for byte, and no output is ever ahead of another.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/indexnow.h"
#include "app/sitemap_output.h"
#include "engine/history/content_dates.h"
#include "engine/run/entry_sink.h"

namespace crear {

// With IndexNow: the key's file, written with the set, and the URLs to push, which the set
// keeps beside its sitemap (NotPushedListOf) until they are pushed.
struct IndexNowFiles {
  std::string key_file;  // where the key's file goes, in the site's folder
  std::string key;
  std::string host;  // only the URLs of this host are pushed
};

struct OutputSetOptions {
  std::optional<OutputOptions> sitemap = {};   // -o FILE; none: the sitemap goes to `out`
  std::optional<std::string> html = {};        // --html FILE
  std::optional<std::string> changes = {};     // --changes FILE ("-": `out`); needs `sitemap`
  std::string server = {};                     // the site's base URL, trimmed, for the page
  bool quiet = false;                          // say failures only, not the files removed
  std::optional<IndexNowFiles> indexnow = {};  // needs `sitemap`
  // With lastmod = "content": where the dates are kept, read before the run and written
  // with the set (its earlier records kept for what the run held back).
  std::optional<std::string> dates = {};
  // Where the earlier set and its dates are read, where not beside `sitemap` and at
  // `dates` (the published ones, fetched). Default: there.
  std::optional<std::string> earlier_set = {};
  std::optional<std::string> earlier_dates = {};
};

// Used from one thread.
class OutputSet final : public EntrySink {
 public:
  // Reads the earlier set that the changes compare with, and starts the changes' file.
  // Throws Failure when that file cannot be started (its folder missing, say).
  OutputSet(OutputSetOptions options, std::ostream& out,
            std::function<void(const std::string&)> say);
  ~OutputSet() override;  // without Commit: every file is left as it was, no temporary behind
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  void Frame(std::string_view line) override;
  void Entry(const SitemapEntry& entry) override;
  // What the run could not judge (RunObserver::OnHeldBack): neither added nor removed.
  void HoldBack(const std::string& url, bool below);

  enum class Ending {
    kWritten,
    kUsage,   // the set cannot be written as asked (split with no URL or no folder for it)
    kFailed,  // a file or standard output could not be written
  };
  // Once the run is complete: finishes every output, writes what goes to `out`, and puts
  // every file in place together; afterwards removes the files of the earlier set that this
  // one does not have (children, pages), each said. A failure is said, and leaves every file
  // as it was: nothing goes to `out` after a file failed, and a failure of `out` commits
  // nothing. Call once.
  Ending Commit();

  std::size_t sitemaps() const;  // the sitemap files written (children when split)
  // With IndexNow: the URLs of the site's host that this run added, changed and removed,
  // each once. Once committed, they stand in the list still to push (NotPushedListOf the
  // sitemap) after the earlier runs' URLs, unless that list could not be used.
  const std::deque<std::string>& to_push() const;
  // With IndexNow: the list that the earlier runs did not push, as it was read; else null.
  const NotPushedList* earlier_not_pushed() const;
  // The earlier set's URLs that the changes held back, and why that set could not be read
  // whole ("" when it could, or there was none).
  std::uint64_t held_back() const;
  const std::string& earlier_unreadable() const;
  // With `dates`: what the earlier run kept, as read (its problem() says what could not
  // be); else null.
  const ContentDates* earlier_dates() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace crear

// The sitemap's text as a run makes it: kept whole in the run state's text, or handed to a
// sink line by line; with alternates, each entry waits for the site's clusters, which
// settle once the whole site is walked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pages/page_links.h"
#include "engine/run/entry_sink.h"
#include "engine/run/run_tally.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"
#include "platform/spool_file.h"

namespace crear {

// Used only from the walk's thread, the one that runs the engine's steps. The text outlives
// a run: a run whose first text step is ignored keeps the previous run's lines.
class SitemapText {
 public:
  // Keeps the text itself (sSitemap), or with a `sink` (not null) hands it there. Reads
  // the base URL, the root's Path and the plan from `state`; counts each entry in `tally`.
  // All three must outlive the text.
  SitemapText(const RunState& state, RunTally& tally, EntrySink* sink)
      : state_(state), tally_(tally), sink_(sink) {}

  // The sitemap text kept; every line ends with CR LF. Empty with a sink.
  const std::string& sSitemap() const { return sSitemap_; }

  // Empties the text for a new run; the clusters start from the base URL in `state`.
  void Restart();
  // Appends a frame line `sLine` and CR LF; on failure the text is left as it was. With a
  // sink, the line goes to it instead.
  void AppendLine(std::string_view sLine);
  // Appends an entry line with what its builder found of the item at `path`; its
  // alternates go to the site's clusters unless `links_taken`, which it sets.
  void AppendEntry(std::string_view entry, EntryFacts& facts, const std::string& path,
                   bool& links_taken);
  // Settles the clusters of the pages' alternates across the site, reports what it left
  // out, and writes the alternates into the text (with a sink, hands it the entries held).
  // Fails with EIO when the entries held on disk cannot be read back.
  void CheckSiteLinks();
  // The bytes of the text, CR LFs included: those handed to the sink and those kept.
  std::uint64_t size() const { return handed_over_ + sSitemap_.size(); }

 private:
  // Hands the entry `line` to the sink.
  void HandOver(std::string_view line, const EntryFacts::Spans& spans, std::string_view url,
                std::string_view web_path, const std::optional<std::string>& title,
                const std::optional<std::string>& lang, ContentChange content,
                const ContentRecord& record);

  const RunState& state_;
  RunTally& tally_;
  std::string sSitemap_;
  EntrySink* const sink_;
  std::uint64_t handed_over_ = 0;  // bytes of this run's text given to `sink_`
  SiteLinkChecks site_links_;      // with alternates, the run's entries so far
  std::uint64_t pages_ = 0;        // the pages listed, of which the site's chrome is judged
  // Whether the entries wait for the whole site: for its clusters, or its chrome.
  bool WaitForTheSite() const {
    return state_.settings().alternates || state_.settings().ImagesWaitForTheSite();
  }
  // With a sink and alternates: the entries that wait for the site's clusters, their lines
  // one after another in `held_lines_` (on disk, so that a big site's text is not held in
  // memory), with what the sink needs of them.
  struct HeldEntry {
    std::uint64_t at = 0;  // its line in `held_lines_`

    std::size_t size = 0;
    EntryFacts::Spans spans;
    // Only where needed, so that a million entries held cost little beside their text.
    struct Extra {
      std::string url;       // where the loc needed an XML escape; else the loc is the URL
      std::string web_path;  // with titles
      std::optional<std::string> title;
      std::optional<std::string> lang;
      ContentChange content = ContentChange::kNone;  // with lastmod = "content"
      ContentRecord record;
    };
    std::unique_ptr<Extra> extra;
  };
  std::deque<HeldEntry> held_;  // blocks: a million entries never copied whole as they grow
  std::optional<SpoolFile> held_lines_;
};

}  // namespace crear

// The tally of a run: what it has seen so far, and what it tells whoever watches it. Every
// count changes here, each with its report, so that the two never differ.
#pragma once

#include <map>

#include <array>
#include <cstdint>
#include <string>

#include "engine/pages/page_links.h"
#include "engine/rules/filters.h"
#include "engine/walk/url_entry.h"
#include "platform/failure.h"

namespace crear {

struct RunState;

// What a run has seen so far; restarted by every run that passes its input check.
struct RunStats {
  std::uint64_t folders = 0;          // folders whose content was listed, the root included
  std::uint64_t items = 0;            // files and folders offered to the entry builder
  std::uint64_t entries = 0;          // entry lines appended
  std::uint64_t items_refused = 0;    // files that got no entry (a folder is walked anyway)
  std::uint64_t folders_refused = 0;  // folders not entered because of their path
  std::uint64_t skipped = 0;          // items and folders left out by FailurePolicy::kSkipItems
  std::uint64_t long_urls = 0;        // entries whose URL passes kMaxUrlLength
  std::uint64_t future_dates = 0;     // entries written without the date they had, a wrong one
  // Items refused and folders not entered, by the rule that refused them.
  std::array<std::uint64_t, kRefusalKinds> refused_by{};
  std::uint64_t hreflang_problems = 0;  // alternates left out, and clusters not whole
  std::uint64_t decorative_images = 0;  // images the pages mark as decoration: left out
  std::uint64_t chrome_images = 0;      // images left out as the site's chrome, each time shown
  std::uint64_t image_problems = 0;     // images left out, and images not in the site folder
  std::uint64_t videos = 0;             // video:video elements written
  std::uint64_t video_problems = 0;     // videos left out
  std::uint64_t news_entries = 0;       // entries with news:news
  std::uint64_t news_problems = 0;      // recent pages that got no news:news
  std::uint64_t pages = 0;              // pages that reached the robots and page rules
  // With lastmod = "content", the entries whose content changed since the earlier run's
  // record, those that kept it (under other digest rules too), and those seen for the
  // first time (every one on a first run).
  std::uint64_t content_changed = 0;
  std::uint64_t content_unchanged = 0;
  std::uint64_t content_new = 0;
  // Those pages by the rule that refused them (kNone: listed).
  std::array<std::uint64_t, kRefusalKinds> pages_refused_by{};
};

// What a run tells whoever watches it, beyond its message boxes; every call is optional.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After every item offered to the entry builder; keep it cheap.
  virtual void OnProgress(const RunStats&) {}
  // An item or folder left out by FailurePolicy::kSkipItems, with its failure.
  virtual void OnSkipped(const ErrorInfo&) {}
  // What this run could not judge: the URL `url`, or with `below` every URL that starts
  // with it, which an item that failed (skipped, or the walk's failure ignored) or a rule
  // that could not be read may have listed. A list of changes keeps them as they were.
  virtual void OnHeldBack(const std::string& /*url*/, bool /*below*/) {}
  // An entry whose URL is longer than the protocol allows, at `path` (full local path).
  virtual void OnLongUrl(const std::string& /*path*/, std::size_t /*length*/) {}
  // An item left out, or a folder not entered, by `rule`; `web_path` is its relative web
  // path ("/drafts/a.html"; a folder's ends in "/": "/drafts/").
  virtual void OnRefused(const std::string& /*web_path*/, Refusal /*rule*/) {}
  // Something the operator should know of the run as a whole (a shallow git history, say).
  virtual void OnWarning(const std::string& /*text*/) {}
  // Something that explains the run, for an operator who asks (--explain).
  virtual void OnExplained(const std::string& /*text*/) {}
  // An entry appended, with what RunPlan::titles asks GetFileLink to find of it.
  virtual void OnEntry(const EntryFacts& /*facts*/, const std::string& /*web_path*/) {}
  // An entry written without its date, which lies more than kFutureDateSlack past the
  // run's clock; `path` is the item's full local path.
  virtual void OnFutureDate(const std::string& /*path*/) {}
  // Something of a page's alternates or images that search engines will not take: as each
  // page is listed for what the page alone shows, after the walk for the site's clusters
  // and images.
  virtual void OnLinkProblem(const LinkProblem& /*problem*/) {}
  // With lastmod = "page", a page listed at relative web path `web_path`: the source of its
  // head that dated it, or none where the fallback did.
  virtual void OnPageDated(const std::string& /*web_path*/,
                           std::optional<PageDateSource> /*source*/) {}
  // With lastmod = "content", an entry listed at relative web path `web_path` and how its
  // content compared with the earlier run's record (never kNone).
  virtual void OnContentDated(const std::string& /*web_path*/, ContentChange /*change*/) {}
  // A page that the parser read only in part, as `bound` says, at `path` (full local path).
  virtual void OnPageCut(const std::string& /*path*/, const PageBound& /*bound*/) {}
};

// How the offer of one item to the entry builder ended.
enum class OfferEnd {
  kFailed,   // it did not run to its end (a failure, skipped or ignored)
  kRefused,  // a rule gave it no entry
  kListed,   // it has an entry line
};
enum class ItemKind { kFile, kFolder };

// Counts what a run sees and reports it to its observer (which may be null). Used by the
// run's one thread.
class RunTally {
 public:
  // `state` gives the base URL, the root folder's Path and the plan that the reports need;
  // it and `observer` must outlive the tally.
  RunTally(const RunState& state, RunObserver* observer) : state_(state), observer_(observer) {}

  const RunStats& stats() const { return stats_; }
  // Every count back to 0, for a new run.
  void Restart() {
    stats_ = RunStats{};
    word_folders_.clear();
    canonical_ = {};
  }

  // A folder left out by the built-in folder word `word`, which its own name holds and is
  // longer than ("blogs" for "logs"): counted for FolderWordWarnings.
  void FolderWordInLongerName(std::string_view word, const std::string& web_path);
  // One warning a word for the folders FolderWordInLongerName counted this run, and the
  // count back to none.
  void FolderWordWarnings();

  // Where more than half the pages left out as canonical name themselves at the URL another
  // URL shape gives them, one warning naming that shape.
  void UrlShapeWarning();

  // A folder whose content was listed.
  void FolderListed() { ++stats_.folders; }
  // A subfolder at `web_path` not entered, by `rule`.
  void FolderRefused(const std::string& web_path, Refusal rule);
  // An item, or with a final "/" a folder, left out by `rule`.
  void Refused(const std::string& web_path, Refusal rule);
  // A link at `web_path` to nothing at all: an item left out.
  void LinkToNothing(const std::string& web_path);
  // An item or folder left out by FailurePolicy::kSkipItems, with its failure.
  void Skipped(const ErrorInfo& failure);
  void Warning(const std::string& text);
  void Explained(const std::string& text);
  // The date in the future and the URL over the protocol's length that the offer of the
  // item at `path` (full local path) found.
  void DateAndLength(const std::string& path, const EntryFacts& facts);
  // What the offer of the item at `path` found, once it ended as `end`.
  void Settled(const std::string& path, OfferEnd end, ItemKind kind, const EntryFacts& facts);
  // Images left out as the site's chrome, counted each time a page shows one.
  void ChromeImages(std::uint64_t count) { stats_.chrome_images += count; }
  // An entry line written.
  void EntryWritten() { ++stats_.entries; }
  // Something of a page's alternates or images that search engines will not take.
  void LinkProblem(const crear::LinkProblem& problem);
  // The URLs of the item at relative web path `web_path` (a folder: everything below it
  // too; "" the whole site) could not be judged this run.
  void HoldBack(const std::string& web_path, ItemKind kind);

 private:
  // The news:news of the listed page at `path`, counted, or why it has none said.
  void NewsOf(const std::string& path, const EntryFacts& facts);

  const RunState& state_;
  RunObserver* const observer_;
  RunStats stats_;
  // By folder word: how many folders it kept out of a longer name, and the first few.
  struct WordFolders {
    std::uint64_t count = 0;
    std::vector<std::string> first;
  };
  std::map<std::string, WordFolders, std::less<>> word_folders_;
  // The pages left out as canonical, and of them those whose canonical link names them at
  // another URL shape's URL, by shape, with the first of each.
  struct CanonicalShapes {
    std::uint64_t pages = 0;
    std::array<std::uint64_t, 3> own{};
    std::array<std::string, 3> first{};
  };
  CanonicalShapes canonical_;
};

}  // namespace crear

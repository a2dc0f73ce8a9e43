// The generation run: the site folder and base URL typed by the operator become the
// sitemap text, placed in the editor pane.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_sink.h"
#include "engine/file_ahead.h"
#include "engine/filters.h"
#include "engine/operator.h"
#include "engine/page_links.h"
#include "engine/run_plan.h"
#include "engine/run_state.h"
#include "engine/url_entry.h"
#include "engine/walk_room.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/spool_file.h"

namespace crear {

inline constexpr char kGeneratorUrl[] = "https://crear-sitemap.example/";
inline constexpr char kEmptyFieldWarning[] =
    "Heu de proporcionar el directori local i el servidor web!";
inline constexpr char kSitemapDone[] = "Sitemap Fet!";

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
  std::uint64_t image_problems = 0;     // images left out, and images not in the site folder
  std::uint64_t pages = 0;              // pages that reached the robots and page rules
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
  // An entry appended, with what SiteSettings::titles asks GetFileLink to find of it.
  virtual void OnEntry(const EntryFacts& /*facts*/, const std::string& /*web_path*/) {}
  // An entry written without its date, which lies more than kFutureDateSlack past the
  // run's clock; `path` is the item's full local path.
  virtual void OnFutureDate(const std::string& /*path*/) {}
  // Something of a page's alternates or images that search engines will not take: as each
  // page is listed for what the page alone shows, after the walk for the site's clusters
  // and images.
  virtual void OnLinkProblem(const LinkProblem& /*problem*/) {}
};

// How a call of CrearSiteMap ended.
struct RunOutcome {
  enum class Ending {
    kCompleted,    // every step ran or was ignored; the editor pane got the text unless that
                   // step was ignored
    kEmptyFields,  // a field was empty: the warning was shown and nothing changed
    kAborted,      // the operator chose Abort at a failure prompt
  };
  Ending ending = Ending::kCompleted;
  int ignored_failures = 0;  // failures the operator chose to Ignore
  bool root_listed = false;  // the root folder's files were listed
};

// What the caller hands the engine when it makes it, beside its operator and services.
struct EngineLinks {
  // The plan of every run, made by the caller. Default: none, the window's way: each run
  // makes its own at its settings step, from the root folder's crear-sitemap.toml.
  std::optional<RunPlan> plan = {};
  // Told what the runs see, when not null; must outlive the runs. Default: none.
  RunObserver* observer = nullptr;
  // When not null, takes the sitemap as it is made (the command line's way), and the run
  // keeps no text of its own: the frame's lines at once, each entry once it is final (with
  // alternates, once the whole site has settled them). state().sSitemap is then empty
  // after the run. Must outlive the runs. Default: none, the run keeps its whole text.
  EntrySink* sink = nullptr;
};

class SitemapEngine {
 public:
  // `op` and the services that `factory` makes are used only during CrearSiteMap.
  SitemapEngine(Operator& op, FileSystemFactory factory, EngineLinks links = {});

  // Runs the generation and says how it ended. Returns normally in every case the operator
  // can bring about: after a completed run, after the empty-field warning, and after Abort
  // at a failure prompt. Only a completed run replaces the editor pane's text.
  RunOutcome CrearSiteMap();

  // The run state left by the last run that passed its input check.
  const RunState& state() const { return state_; }
  const RunStats& stats() const { return stats_; }

  // The bytes of the last run's text, CR LFs included: those handed to the sink and those
  // kept.
  std::uint64_t text_size() const { return handed_over_ + state_.sSitemap.size(); }

 private:
  struct Run;
  enum class Step : int;

  // Performs one step of the run and returns the step to run next.
  Step RunStep(Run& run, Step step);
  // Appends the entry lines of everything admitted below `objFolder`, depth first.
  void ShowSubFolders(FileSystem& fs, Folder& objFolder);
  // Runs `work`; on a failure calls `hold` (what `work` would have listed is not known),
  // then under FailurePolicy::kSkipItems reports the failure instead of passing it on.
  // Returns whether `work` ran to its end.
  template <typename Work, typename Hold>
  bool SkipOnFailure(Work&& work, Hold&& hold);
  // An item offered: its entry line ("" for none) and what its builder found.
  struct Offered {
    std::string line;
    EntryFacts facts;
    std::string path;          // the item's full path, where it was read
    bool links_taken = false;  // its alternates are with the site's clusters already
  };
  // Offers one item to the entry builder, with what was read of it ahead (or null).
  Offered Offer(FileSystem& fs, const Item& item, FileAhead* ahead, bool is_folder = false);
  // Offers one item and appends its entry line, if any.
  void OfferItem(FileSystem& fs, const Item& item, FileAhead* ahead, bool is_folder = false);
  // The same for a file whose entry was built where its folder was listed (its line in
  // `lines`): the same reports, counts and text, in the same order.
  void OfferBuilt(FolderContent::Built& built, std::string_view lines);
  // Counts and reports an entry's date in the future and a URL over the protocol's length.
  void ReportDateAndLength(const std::string& path, const EntryFacts& facts);
  // Counts and reports what the offer of the item at `path` found, once it `offered` (ran
  // to its end) and whether it `listed` a line.
  void Settle(const std::string& path, bool offered, bool listed, const EntryFacts& facts,
              bool is_folder);
  // Counts a refusal and reports it to the observer.
  void Refused(const std::string& web_path, Refusal rule);
  // Tells the observer that the URLs of the item at relative web path `web_path` (a
  // folder: all below it too; "" the whole site) could not be judged this run.
  void HoldBack(const std::string& web_path, bool is_folder);
  // Whether the subfolder at `web_path` is left out, having said why.
  bool FolderRefused(Folder& subfolder, const std::string& web_path);
  // Settles the clusters of the pages' alternates across the site, reports what it left
  // out, and writes the alternates into the text (with a sink, hands it the entries held).
  void CheckSiteLinks();
  void ReportLinkProblem(const LinkProblem& problem);
  // Reports the links to folders outside the site that `folder`'s listing left out.
  void ReportLinksLeftOut(const Folder& folder);
  // Appends an entry line (not a frame line) with what its builder found of the item at
  // `path`; its alternates go to the site's clusters unless `links_taken`, which it sets.
  void AppendEntry(std::string_view entry, EntryFacts& facts, const std::string& path,
                   bool& links_taken);
  // Hands the entry `line` to the sink.
  void HandOver(std::string_view line, const EntryFacts::Spans& spans, std::string_view url,
                std::string_view web_path, const std::optional<std::string>& title);
  // Appends `sLine` and CR LF; on failure the text is left as it was. With a sink, a frame
  // line goes to it instead.
  void AppendLine(std::string_view sLine);

  Operator& op_;
  FileSystemFactory factory_;
  RunState state_;
  RunStats stats_;
  std::optional<RunPlan> given_plan_;
  RunPlan plan_;  // the plan of the run under way
  RunObserver* observer_ = nullptr;
  EntrySink* sink_ = nullptr;
  bool root_listed_ = false;
  bool robots_unread_ = false;     // the robots.txt step has not read it
  std::uint64_t handed_over_ = 0;  // bytes of this run's text given to `sink_`
  SiteLinkChecks site_links_;      // with alternates, the run's entries so far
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
    };
    std::unique_ptr<Extra> extra;
  };
  std::deque<HeldEntry> held_;  // blocks: a million entries never copied whole as they grow
  std::optional<SpoolFile> held_lines_;
};

}  // namespace crear

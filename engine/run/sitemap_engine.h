// The generation run: the site folder and base URL typed by the operator become the
// sitemap text, placed in the editor pane.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/page_links.h"
#include "engine/rules/filters.h"
#include "engine/run/entry_sink.h"
#include "engine/run/operator.h"
#include "engine/run/run_tally.h"
#include "engine/run/site_walk.h"
#include "engine/run/sitemap_text.h"
#include "engine/settings/run_plan.h"
#include "engine/walk/file_ahead.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"
#include "engine/walk/walk_room.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/spool_file.h"

namespace crear {

inline constexpr char kGeneratorUrl[] = "https://crear-sitemap.example/";
inline constexpr char kEmptyFieldWarning[] =
    "Heu de proporcionar el directori local i el servidor web!";
inline constexpr char kSitemapDone[] = "Sitemap Fet!";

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
  // The sub-folders' walk failed and its step was ignored: it ended where it failed, and
  // nothing it had not reached is listed.
  bool walk_cut = false;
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
  // alternates, once the whole site has settled them). sSitemap() is then empty
  // after the run. Must outlive the runs. Default: none, the run keeps its whole text.
  EntrySink* sink = nullptr;
  // The helper threads the runs borrow, made by the caller with the plan's budget
  // (RunPlan::Helpers) and shared with its other work; must outlive the runs. Default:
  // none, the engine keeps its own, made with the budget of its first run's plan.
  Workers* workers = nullptr;
  // With lastmod = "content": the dates that an earlier run kept for the run of `plan`
  // (ContentDates), or null for none (a first run); called at the run's dates step, on the
  // run's thread. What it returns must outlive the run. Default: none, every run a first.
  std::function<const ContentDates*(const RunPlan& plan)> dates = {};
};

class SitemapEngine {
 public:
  // `op` and the services that `factory` makes are used only during CrearSiteMap.
  SitemapEngine(Operator& op, FileSystemFactory factory, EngineLinks links = {});
  // Its parts keep references to one another.
  SitemapEngine(const SitemapEngine&) = delete;
  SitemapEngine& operator=(const SitemapEngine&) = delete;

  // Runs the generation and says how it ended. Returns normally in every case the operator
  // can bring about: after a completed run, after the empty-field warning, and after Abort
  // at a failure prompt. Only a completed run replaces the editor pane's text.
  RunOutcome CrearSiteMap();

  // The run state left by the last run that passed its input check.
  const RunState& state() const { return state_; }
  // The sitemap text the last runs made, kept from run to run as the editor pane's source.
  const std::string& sSitemap() const { return text_.sSitemap(); }
  const RunStats& stats() const { return tally_.stats(); }

  // The bytes of the last run's text, CR LFs included: those handed to the sink and those
  // kept.
  std::uint64_t text_size() const { return text_.size(); }

 private:
  struct Run;
  enum class Step : int;

  // Performs one step of the run and returns the step to run next.
  Step RunStep(Run& run, Step step);
  // The steps with a name of their own: the plan, the root folder and its files, one root
  // file's entry, the sub-folders' walk.
  void LoadSettings();
  void GetRootFolder(Run& run);
  void GetRootFiles(Run& run);
  void EntryLine(Run& run);
  void WalkSubFolders(Run& run);
  // The steps that read the site's robots.txt and its git history, when the settings ask.
  void ReadRobots(Run& run);
  void ReadHistory(Run& run);
  // The dates an earlier run kept, from EngineLinks::dates.
  void ReadDates();
  // The threads the runs borrow.
  Workers& RunWorkers();

  Operator& op_;
  FileSystemFactory factory_;
  RunState state_;
  std::optional<RunPlan> given_plan_;
  RunPlan plan_;  // the plan of the run under way
  Workers* const given_workers_;
  const std::function<const ContentDates*(const RunPlan&)> dates_;
  std::unique_ptr<Workers> own_workers_;  // without given ones: made once, kept for each run
  RunTally tally_;
  SitemapText text_;
  SiteWalk walk_;
};

}  // namespace crear

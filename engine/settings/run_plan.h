// The plan of one run: everything that decides what a run does, merged once, from the
// site's settings file and what the caller says over it, and handed down whole. Nothing
// else merges settings, and no leaf asks the machine for its own defaults.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/protocol/output_names.h"
#include "engine/settings/settings_file.h"
#include "engine/settings/site_settings.h"
#include "platform/file_system.h"

namespace crear {

// What a failure inside the folder walk does.
enum class FailurePolicy {
  // It is a failure of the run's step, raised at the failure prompt (the window's way).
  kPrompt,
  // The failing item or folder (with all below it) is left out and reported to the
  // observer, and the walk goes on; failures outside the walk still raise the prompt.
  kSkipItems,
};

struct RunPlan {
  // The site's settings: its crear-sitemap.toml (or the file named instead) with the
  // caller's overrides over it. Default: the built-in ones, the sitemap of old.
  SiteSettings settings;
  // The settings file read from a generated site's project folder, where the site's own
  // folder holds none (LoadSettingsOfSite); empty for any other. Default: empty.
  std::string project_settings;
  // Threads that list folders, read pages and read the history, the walk's own thread
  // included: 1 runs everything on it. Default 1; MakeRunPlan's default is DefaultJobs(),
  // the cores this process may run on, at most 16.
  unsigned jobs = 1;
  // What a failure inside the walk does. Default: the failure prompt.
  FailurePolicy failure_policy = FailurePolicy::kPrompt;
  // Where the git dates a run learnt are kept for the next. Default: nowhere; MakeRunPlan's
  // default is the user's cache folder (DefaultHistoryCacheFolder), none with --no-cache.
  std::optional<std::string> history_cache;

  // Where the command line writes the sitemap. Default: nowhere (the window, or standard
  // output).
  struct Outputs {
    std::optional<std::string> file;        // -o FILE
    bool split = true;                      // false: one file past the limits (--no-split)
    std::optional<std::string> public_url;  // FILE's URL where it lies outside the site
    std::optional<std::string> changes;     // where the changes since FILE's last set go
    std::optional<std::string> html;        // where the sitemap page for people goes
    // With lastmod = "content": where the dates are kept from run to run, read and
    // written; MakeRunPlan's default: the settings' dates_file, else FILE.dates beside
    // `file`.
    std::optional<std::string> dates;
  };
  Outputs outputs;

  // The clock when the run began, UTC: a date more than a day past it is no real date.
  // Default 0: no date counts as in the future; MakeRunPlan's and DefaultRunPlan's: the
  // time they were made.
  std::time_t now = 0;
  // Where no protocol was named and the settings need 0.9: what says the run uses it, said
  // once as the run starts. Default: empty.
  std::string protocol_note;
  // Read each listed page's title, for the sitemap page. Default false; MakeRunPlan's: true
  // with outputs.html.
  bool titles = false;
  // The files the run writes in the site's folder, never listed. Default: none; the
  // command line's plan names them once its outputs are known.
  std::vector<OwnOutput> own_outputs;

  // What the file-system service is made with, for a walk of this plan.
  WalkOptions Walk() const;
  // The helper threads a run of this plan may have at once beside its own: `jobs` that
  // read ahead of the walk, and as many again, four at most, that compress the sitemap's
  // children; none with one job. The caller makes its Workers with this budget.
  std::size_t Helpers() const { return jobs <= 1 ? 0 : jobs + std::min(jobs, 4u); }
  // Whether a rule needs to read the heads of pages: a setting's, or the titles.
  bool ReadsPages() const { return settings.ReadsPages() || titles; }
};

// What the caller says over the settings file; every field unset says nothing.
struct PlanOverrides {
  std::optional<std::string> config = {};  // the settings file to read, which must exist
  // Keys given values over the file's, each checked by its row; the last of a key counts.
  std::vector<SettingChange> settings = {};
  std::optional<unsigned> jobs = {};
  std::optional<FailurePolicy> failure_policy = {};
  std::optional<bool> history_cache = {};  // false: keep no git dates (--no-cache)
  std::optional<std::time_t> now = {};     // the run's clock; default: the time of the plan
  RunPlan::Outputs outputs = {};
};

// The plan for the site in `directory`: its settings file read through `fs` (the one
// `overrides.config` names instead, when it does; none there gives the built-in settings),
// then the overrides. Throws Failure when the settings file cannot be read or is refused.
RunPlan MakeRunPlan(FileSystem& fs, const std::string& directory, const PlanOverrides& overrides);

// The plan when the settings cannot be had: the built-in settings, with the overrides.
RunPlan DefaultRunPlan(const PlanOverrides& overrides);

}  // namespace crear

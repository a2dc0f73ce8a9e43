#include "engine/settings/run_plan.h"

#include <cerrno>
#include <utility>

#include "engine/history/history_cache.h"
#include "platform/failure.h"
#include "platform/threads.h"

namespace crear {
namespace {

// The plan with `settings`, the overrides over them.
RunPlan PlanWith(SiteSettings settings, const PlanOverrides& o) {
  // Checked once the protocol is known, which an override may change.
  const auto checked = [](RunPlan plan) {
    CheckSettingsFitTheProtocol(plan.settings);
    CheckSettingsNeeds(plan.settings);
    return plan;
  };
  for (const SettingChange& change : o.settings) {
    const std::string problem = change.row->put(settings, change.value, "the command line");
    if (!problem.empty()) {
      throw Failure(EINVAL, "RunPlan", std::string(change.row->key) + ": " + problem);
    }
  }
  RunPlan plan;
  plan.protocol_note = RaiseProtocolWhereNeeded(settings);
  plan.settings = std::move(settings);
  plan.jobs = o.jobs.value_or(DefaultJobs());
  plan.failure_policy = o.failure_policy.value_or(FailurePolicy::kPrompt);
  if (o.history_cache.value_or(true)) plan.history_cache = DefaultHistoryCacheFolder();
  plan.outputs = o.outputs;
  plan.now = o.now.value_or(std::time(nullptr));
  return checked(std::move(plan));
}

}  // namespace

WalkOptions RunPlan::Walk() const { return WalkOptions{settings.follow_links}; }

RunPlan DefaultRunPlan(const PlanOverrides& overrides) { return PlanWith({}, overrides); }

RunPlan MakeRunPlan(FileSystem& fs, const std::string& directory, const PlanOverrides& overrides) {
  if (!overrides.config && directory.empty()) return DefaultRunPlan(overrides);
  const bool named = overrides.config.has_value();
  std::string project_settings;
  RunPlan plan = PlanWith(named ? LoadSiteSettings(fs, *overrides.config, true)
                                : LoadSettingsOfSite(fs, directory, &project_settings),
                          overrides);
  plan.project_settings = std::move(project_settings);
  // The settings' sitemap page lies where they say, from the site's folder.
  if (!plan.outputs.html && plan.settings.html_page) {
    const std::string& page = *plan.settings.html_page;
    plan.outputs.html = page.starts_with('/') ? page : JoinPath(directory, page);
  }
  // The dates lie where the settings say, from the site's folder; else beside the sitemap.
  if (!plan.outputs.dates && plan.settings.DigestsPages()) {
    if (const std::optional<std::string>& file = plan.settings.dates_file) {
      plan.outputs.dates = file->starts_with('/') ? *file : JoinPath(directory, *file);
    } else if (plan.outputs.file) {
      plan.outputs.dates = *plan.outputs.file + ".dates";
    }
  }
  // The page shows each page's title, read from its head.
  plan.titles = plan.outputs.html.has_value();
  return plan;
}

}  // namespace crear

#include "engine/run_plan.h"

#include <utility>

#include "engine/history_cache.h"
#include "platform/threads.h"

namespace crear {
namespace {

// The plan with `settings`, the overrides over them.
RunPlan PlanWith(SiteSettings settings, const PlanOverrides& o) {
  // Checked once the protocol is known, which an override may change.
  const auto checked = [](RunPlan plan) {
    CheckSettingsFitTheProtocol(plan.settings);
    return plan;
  };
  if (o.protocol) settings.protocol = *o.protocol;
  if (o.priority) settings.priority = *o.priority;
  if (o.lastmod) settings.lastmod = *o.lastmod;
  if (o.follow_links) settings.follow_links = *o.follow_links;
  if (o.robots) settings.robots = *o.robots;
  if (o.canonical) settings.canonical = *o.canonical;
  if (o.redirects) settings.redirects = *o.redirects;
  if (o.index_urls) settings.index_urls = *o.index_urls;
  if (o.urls) settings.urls = *o.urls;
  if (o.alternates) settings.alternates = *o.alternates;
  if (o.images) settings.images = *o.images;
  RunPlan plan;
  plan.settings = std::move(settings);
  plan.jobs = o.jobs.value_or(DefaultJobs());
  plan.failure_policy = o.failure_policy.value_or(FailurePolicy::kPrompt);
  if (o.history_cache.value_or(true)) plan.history_cache = DefaultHistoryCacheFolder();
  plan.outputs = o.outputs;
  return checked(std::move(plan));
}

}  // namespace

WalkOptions RunPlan::Walk() const { return WalkOptions{settings.follow_links}; }

RunPlan DefaultRunPlan(const PlanOverrides& overrides) { return PlanWith({}, overrides); }

RunPlan MakeRunPlan(FileSystem& fs, const std::string& directory, const PlanOverrides& overrides) {
  if (!overrides.config && directory.empty()) return DefaultRunPlan(overrides);
  const bool named = overrides.config.has_value();
  RunPlan plan =
      PlanWith(LoadSiteSettings(fs, named ? *overrides.config : SettingsFileIn(directory), named),
               overrides);
  // The settings' sitemap page lies where they say, from the site's folder.
  if (!plan.outputs.html && plan.settings.html_page) {
    const std::string& page = *plan.settings.html_page;
    plan.outputs.html = page.starts_with('/') ? page : JoinPath(directory, page);
  }
  // The page shows each page's title, read from its head.
  plan.settings.titles = plan.outputs.html.has_value();
  return plan;
}

}  // namespace crear

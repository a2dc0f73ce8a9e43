// Settings for tests of the rules that read pages.
#pragma once

#include <ctime>

#include <utility>

#include "engine/settings/run_plan.h"
#include "engine/settings/site_settings.h"

namespace crear {

// A run's plan with `settings`, walked on `jobs` threads, failing as `policy` says.
inline RunPlan PlanOf(SiteSettings settings, unsigned jobs = 1,
                      FailurePolicy policy = FailurePolicy::kPrompt) {
  RunPlan plan;
  plan.settings = std::move(settings);
  plan.jobs = jobs;
  plan.failure_policy = policy;
  plan.now = std::time(nullptr);  // as MakeRunPlan sets it
  return plan;
}

// Every rule that reads a page's head: robots, canonical and redirects = "any".
inline SiteSettings AllPageRules() {
  SiteSettings settings;
  settings.robots = true;
  settings.canonical = true;
  settings.redirects = RedirectRule::kAny;
  return settings;
}

}  // namespace crear

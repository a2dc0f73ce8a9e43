// The plan of a command-line run finished once, before it is handed down: every check of
// what the run would write (outputs inside the site, a settings file's paths, outputs that
// clash, what a push needs), and what follows from it (the run's own outputs, which the
// walk never lists). Nothing changes the plan afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "engine/settings/run_plan.h"

namespace crear {

// Checks `plan` as `options` made it and fills its own_outputs; the usage error to say
// (exit status 2), or none.
std::optional<std::string> FinishPlan(const CliOptions& options, RunPlan& plan);

// Whether the run pushes what changed: IndexNow named, and a sitemap file whose earlier set
// says what did.
bool Pushes(const RunPlan& plan);
// Where the IndexNow key's file goes: its path on the site, and in the site's folder.
std::string KeyPathOnSite(const SiteSettings& settings);
std::string KeyFile(const CliOptions& options, const SiteSettings& settings);

// The files the run writes, each by what names it; the sitemap and the page with children
// (or pages) beside them.
struct NamedOutput {
  std::string option;
  std::string path;
  bool with_children;
};
std::vector<NamedOutput> NamedOutputs(const CliOptions& options, const RunPlan& plan);

}  // namespace crear

// What every part of a run reads: the fields as typed, the root's Path, the plan, the
// site's robots.txt and history. Written only by the run's steps before the walk; during
// the walk every thread (the pool's too) reads it and none writes it. The text the run
// makes is SitemapText's, which only the walk's thread writes.
#pragma once

#include <memory>
#include <string>

#include "engine/history/content_dates.h"
#include "engine/history/site_history.h"
#include "engine/rules/robots_txt.h"
#include "engine/settings/run_plan.h"

namespace crear {

struct RunState {
  std::string sLocalDir;   // the local root folder, exactly as typed
  std::string sWebServer;  // the server's base URL, exactly as typed
  int iUtcOffset = 0;      // hours by which the reported dates are ahead of UTC
  std::string sRootPath;   // the root folder's Path as the file-system service reports it
  // The plan of the run: its settings, clock and derived flags. Null: the built-in plan.
  const RunPlan* plan = nullptr;
  std::shared_ptr<const SiteHistory> git = {};   // with lastmod = "git", where the site has one
  std::shared_ptr<const RobotsTxt> robots = {};  // with robots = true: the site's robots.txt
  bool git_unreadable = false;  // the history could not be read: entries get no date
  // With lastmod = "content": what the earlier run kept of each URL; null: none (a first
  // run).
  const ContentDates* dates = nullptr;

  const RunPlan& Plan() const {
    static const RunPlan kBuiltIn;
    return plan != nullptr ? *plan : kBuiltIn;
  }
  const SiteSettings& settings() const { return Plan().settings; }
};

}  // namespace crear

// What one generation run leaves behind, kept by the window from run to run.
#pragma once

#include <memory>
#include <string>

#include "engine/history/site_history.h"
#include "engine/rules/robots_txt.h"
#include "engine/settings/run_plan.h"

namespace crear {

struct RunState {
  std::string sLocalDir;   // the local root folder, exactly as typed
  std::string sWebServer;  // the server's base URL, exactly as typed
  int iUtcOffset = 0;      // hours by which the reported dates are ahead of UTC
  std::string sSitemap;    // the sitemap text; every line ends with CR LF
  std::string sRootPath;   // the root folder's Path as the file-system service reports it
  // The plan of the run: its settings, clock and derived flags. Null: the built-in plan.
  const RunPlan* plan = nullptr;
  std::shared_ptr<const SiteHistory> git = {};   // with lastmod = "git", where the site has one
  std::shared_ptr<const RobotsTxt> robots = {};  // with robots = true: the site's robots.txt
  bool git_unreadable = false;  // the history could not be read: entries get no date

  const RunPlan& Plan() const {
    static const RunPlan kBuiltIn;
    return plan != nullptr ? *plan : kBuiltIn;
  }
  const SiteSettings& settings() const { return Plan().settings; }
};

}  // namespace crear

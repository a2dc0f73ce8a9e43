// What one generation run leaves behind, kept by the window from run to run.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "engine/robots_txt.h"
#include "engine/site_history.h"
#include "engine/site_settings.h"

namespace crear {

struct RunState {
  std::string sLocalDir;   // the local root folder, exactly as typed
  std::string sWebServer;  // the server's base URL, exactly as typed
  int iUtcOffset = 0;      // hours by which the reported dates are ahead of UTC
  std::string sSitemap;    // the sitemap text; every line ends with CR LF
  std::string sRootPath;   // the root folder's Path as the file-system service reports it
  SiteSettings settings;   // the site's settings in force for the run
  std::shared_ptr<const SiteHistory> git;   // with lastmod = "git", where the site has one
  std::shared_ptr<const RobotsTxt> robots;  // with robots = true: the site's robots.txt
  bool git_unreadable = false;              // the history could not be read: entries get no date
  // The clock when the run began, UTC; a date more than a day past it is no real date.
  // 0: no date counts as in the future.
  std::time_t now = 0;
};

}  // namespace crear

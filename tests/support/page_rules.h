// Settings for tests of the rules that read pages.
#pragma once

#include "engine/site_settings.h"

namespace crear {

// Every rule that reads a page's head: robots, canonical and redirects = "any".
inline SiteSettings AllPageRules() {
  SiteSettings settings;
  settings.robots = true;
  settings.canonical = true;
  settings.redirects = RedirectRule::kAny;
  return settings;
}

}  // namespace crear

// crear-sitemap-cli --check FILE...: each sitemap checked, its problems on standard error
// and its verdict on standard output.
#pragma once

#include <iosfwd>

#include "app/cli_options.h"
#include "app/cli_report.h"

namespace crear {

// Checks each file of options.check (CheckSitemap); the worst of their exit statuses:
// kExitUsage where one cannot be read, kExitAborted where one is not valid.
int CheckFiles(const CliOptions& options, std::ostream& out, Report& report);

}  // namespace crear

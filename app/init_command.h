// crear-sitemap-cli --init: a settings file to edit, written into the site's folder.
#pragma once

#include "app/cli_options.h"
#include "app/cli_report.h"
#include "platform/file_system.h"

namespace crear {

// Writes the settings template of the site in options.dir (every setting with its
// built-in value, and a fresh IndexNow key), never over a file that is there, nor through
// a link. The exit status, having said what it did.
int WriteSettingsTemplate(const CliOptions& options, const FileSystemFactory& factory,
                          Report& report);

}  // namespace crear

// crear-sitemap-cli: the generation run without a window, for scripts and site builds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "platform/file_system.h"

namespace crear {

// Runs the command with `args` (without the program name), its services made by
// `factory`: parse, plan, run, write. The sitemap text goes to `out` (or to the file that
// --output names), byte for byte; progress, warnings, the summary and failures go to
// `err`, each line starting with "crear-sitemap-cli: " and with control characters shown
// escaped. Progress is drawn only when `err_is_terminal`. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal = false);

}  // namespace crear

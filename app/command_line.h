// crear-sitemap-cli: the generation run without a window, for scripts.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace crear {

// Exit statuses of the command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitAborted = 1;
inline constexpr int kExitUsage = 2;

// Runs the command with `args` (without the program name). The sitemap text goes to `out`,
// byte for byte; warnings and failures go to `err`. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory);

}  // namespace crear

// crear-sitemap-cli: the generation run without a window, for scripts and site builds.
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

// The protocol's limits for one sitemap file; past them the command warns.
inline constexpr std::uint64_t kMaxEntries = 50'000;
inline constexpr std::uint64_t kMaxBytes = 52'428'800;

// Runs the command with `args` (without the program name). The sitemap text goes to `out`
// (or to the file that --output names), byte for byte; progress, warnings, the summary and
// failures go to `err`. Progress is drawn only when `err_is_terminal`. Returns the exit
// status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal = false);

}  // namespace crear

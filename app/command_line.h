// crear-sitemap-cli: the generation run without a window, for scripts and site builds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "app/sitemap_files.h"
#include "platform/real_file_system.h"

namespace crear {

// Exit statuses of the command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitAborted = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailuresPassedOver = 3;  // written, with failures ignored or skipped

// Makes the file-system service of each run, as the options say (--follow-links).
using FileSystemFactoryFor = std::function<FileSystemFactory(const RealFileSystem::Options&)>;

// Runs the command with `args` (without the program name). The sitemap text goes to `out`
// (or to the file that --output names), byte for byte; progress, warnings, the summary and
// failures go to `err`, each line starting with "crear-sitemap-cli: " and with control
// characters shown escaped. Progress is drawn only when `err_is_terminal`. Returns the
// exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactoryFor& factory_for, bool err_is_terminal = false);

// The same with one service for every set of options, for tests.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal = false);

// `text` fit for a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// become "\xHH", so that a name cannot drive the terminal.
std::string EscapeForTerminal(std::string_view text);

}  // namespace crear

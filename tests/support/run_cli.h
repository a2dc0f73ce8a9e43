// Running crear-sitemap-cli's RunCommandLine in the test's own process.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace crear {

struct CliResult {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline CliResult RunCli(const std::vector<std::string>& args, const FileSystemFactory& factory,
                        bool terminal = false) {
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err, factory, terminal);
  return {status, out.str(), err.str()};
}

}  // namespace crear

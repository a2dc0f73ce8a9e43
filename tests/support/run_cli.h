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

// The arguments of a quiet run of the site /site served at http://x.example, written to
// `out`, with `more` after them.
inline std::vector<std::string> QuietRunArgs(const std::string& out,
                                             std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--server=http://x.example", "--dir=/site", "-q", "-o", out};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace crear

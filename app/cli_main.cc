#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/atomic_file.h"
#include "platform/real_file_system.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  crear::RemoveTemporaryFileOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return crear::RunCommandLine(args, std::cout, std::cerr, crear::RealFileSystemFactory(),
                               isatty(STDERR_FILENO) == 1);
}

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/atomic_file.h"
#include "platform/real_file_system.h"
#include "platform/threads.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Blocks of 256 KiB or more (a child of the sitemap, the text as it grows) get pages of
  // their own, given back when freed. glibc raises its threshold as big blocks are freed,
  // which left the children's memory in the heaps of the threads that compressed them:
  // 116 MB at a million items instead of 72.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  crear::FitThreadsToAddressLimit();
  // A closed standard output fails every write, as it would have.
  if (!crear::OpenClosedStandardDescriptors()) return 1;
  if (crear::ClosedAtStart(STDOUT_FILENO)) std::cout.setstate(std::ios::badbit);
  crear::RemoveTemporaryFileOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return crear::RunCommandLine(args, std::cout, std::cerr, crear::RealFileSystemFactory(),
                               isatty(STDERR_FILENO) == 1);
}

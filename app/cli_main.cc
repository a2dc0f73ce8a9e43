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
  // A descriptor 0, 1 or 2 that is closed would be taken by the first file opened, and
  // what is meant for standard output would be written into it: each gets /dev/null, and a
  // closed standard output fails every write, as it would have.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return 1;
    if (fd == STDOUT_FILENO) std::cout.setstate(std::ios::badbit);
  }
  crear::RemoveTemporaryFileOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return crear::RunCommandLine(args, std::cout, std::cerr, crear::RealFileSystemFactory(),
                               isatty(STDERR_FILENO) == 1);
}

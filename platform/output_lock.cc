/*
 * Turns a list of output files into open descriptors of their folders, sorted and without
 * duplicates, then takes an exclusive flock on each in turn. Every folder is opened before the
 * first is locked, so a folder that cannot be opened fails the call with no lock taken. The locks
 * live as long as the descriptors kept in folders_.
 */
#include "platform/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace crear {

// The whole text must parse as a number: "2.5" gives 2500 ms, while "5s", "-1" or an empty value
// gives the default.
std::chrono::milliseconds OutputLockWait() {
  const char* given = std::getenv("CREAR_SITEMAP_LOCK_WAIT");
  if (given == nullptr) return kOutputLockWait;
  const std::string_view text(given);
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0) {
    return kOutputLockWait;
  }
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

OutputLock::OutputLock(const std::vector<std::string>& files, std::chrono::milliseconds wait) {
  struct Held {
    dev_t device;
    ino_t inode;
    std::string folder;
    UniqueFd fd;
  };
  std::vector<Held> held;
  for (const std::string& file : files) {
    const std::optional<std::string> real = InRealFolder(file);
    if (!real) continue;
    std::string folder = FolderOfPath(*real);
    if (folder.empty()) folder.push_back('/');  // g++ 12 -O3 warns falsely on = "/"
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) ThrowSystemError(errno, folder);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) ThrowSystemError(errno, folder);
    // Identity comes from the opened descriptor, so it is that of the folder locked below, even if
    // the path is renamed meanwhile.
    held.push_back({st.st_dev, st.st_ino, std::move(folder), std::move(fd)});
  }
  // One order for every process: no two runs each hold a folder the other waits for.
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  // std::unique drops only neighbours, so this relies on the sort above. A second descriptor of
  // one folder would conflict with the first under flock, and the run would wait for itself.
  held.erase(std::unique(held.begin(), held.end(),
                         [](const Held& a, const Held& b) {
                           return a.device == b.device && a.inode == b.inode;
                         }),
             held.end());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (Held& folder : held) {
    // flock has no timeout, hence tries without blocking, with pauses of 1, 2, 4 up to 64, then
    // 100 ms.
    for (std::chrono::milliseconds pause{1};;
         pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
      if (flock(folder.fd.get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) ThrowSystemError(errno, folder.folder);
      // Checked only after a failed try, so a wait of zero still tries once.
      if (std::chrono::steady_clock::now() >= deadline) {
        throw Failure(EWOULDBLOCK, "FileSystem",
                      "another run holds the lock on " + folder.folder +
                          " while it writes its outputs there; waited " +
                          std::to_string(wait.count() / 1000) + " s");
      }
      std::this_thread::sleep_for(pause);
    }
    folders_.push_back(std::move(folder.fd));
  }
}

}  // namespace crear

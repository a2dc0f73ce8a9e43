// A lock on the folders a run writes its outputs in, so that two runs (or a run and the
// window's save) never mix their files: one reads an earlier set and writes the next while
// the other waits. It is flock(2) on each folder itself, which leaves no file behind and
// which the kernel drops when the process holding it dies, however it dies.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace crear {

// How long a run waits for another's lock before giving up, unless the environment's
// CREAR_SITEMAP_LOCK_WAIT says another number of seconds.
inline constexpr std::chrono::seconds kOutputLockWait{60};
std::chrono::milliseconds OutputLockWait();

// Holds the locks until destroyed. Used from one thread.
class OutputLock final {
 public:
  OutputLock() = default;
  // Locks the folders that hold `files` (each folder once, links resolved, in one order for
  // every process, so that two runs never wait for each other), waiting up to `wait` in all
  // while another process holds one. A file whose folder is missing is passed over (its
  // write fails on its own). Throws Failure (EWOULDBLOCK) naming the folder whose lock
  // could not be had in time, or the failure to open it.
  OutputLock(const std::vector<std::string>& files, std::chrono::milliseconds wait);
  OutputLock(OutputLock&&) = default;
  OutputLock& operator=(OutputLock&&) = default;

 private:
  std::vector<UniqueFd> folders_;
};

}  // namespace crear

// Helper threads for the walk and the history reader, started as far as the system allows.
//
// A thread that cannot be made (no memory for its stack, a process limit) is not a failure:
// the group simply has fewer threads, and its owner shares the work among those it got,
// doing the rest on its own thread. Each thread has a small stack, so that many of them
// fit an address-space limit, and holds SIGINT, SIGTERM and SIGHUP blocked: those reach
// the program's own thread, whose handler removes the temporary files it is writing.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace crear {

class ThreadGroup final {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { JoinAll(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts up to `count` threads, the i-th running `work(i)`; stops at the first that
  // cannot be made. Returns how many run (0 is possible). Never throws but bad_alloc.
  std::size_t Start(std::size_t count, std::function<void(std::size_t)> work);
  // Waits for every thread started to end.
  void JoinAll();
  std::size_t size() const { return threads_.size(); }
  // How many threads every group of this process has started so far, for tests and
  // diagnostics (the count `strace -f -e clone3` would show).
  static std::size_t StartedInProcess();

  struct Slot {
    const std::function<void(std::size_t)>* work;
    std::size_t index;
  };

 private:
  std::function<void(std::size_t)> work_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<pthread_t> threads_;
};

// The threads a run uses when told nothing: the cores this process may run on (its CPU
// affinity, and a cgroup's CPU limit where there is one), within reason (past 16 the disk,
// not the cores, sets the pace).
unsigned DefaultJobs();

// The cores a cgroup v2 "cpu.max" text allows ("200000 100000": 2; "150000 100000": 2,
// rounded up); none for "max" or a text that is no limit.
std::optional<unsigned> CoresOfCpuMax(std::string_view cpu_max);

}  // namespace crear

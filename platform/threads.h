// Helper threads for the walk, the history reader and the writer, started as far as the
// budget and the system allow.
//
// A thread that cannot be made (no memory for its stack, a process limit, the budget spent)
// is not a failure: the group simply has fewer threads, and its owner shares the work among
// those it got, doing the rest on its own thread. Each thread has a small stack, so that many
// of them fit an address-space limit, and holds SIGINT, SIGTERM, SIGHUP and SIGPIPE blocked:
// those reach the program's own thread, whose handler removes the temporary files it is
// writing.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace crear {

class ThreadGroup;

// The helper threads of a program, as LevelDB's Env schedules work: made once by the
// caller from its plan and handed to whatever works in parallel (the walk's read-ahead, the
// history reader, the compressing writer). A thread is started when first wanted, never
// more than the budget at once, and kept when its work ends, so that a Retry, or the next
// run, reuses it. Thread-safe.
class Workers final {
 public:
  // At most `budget` helper threads at once; 0: none, every group does without.
  explicit Workers(std::size_t budget) : budget_(budget) {}
  // Ends every thread; no group may still be running.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t budget() const { return budget_; }
  // How many threads every Workers of this process has started so far, for tests and
  // diagnostics (the count `strace -f -e clone3` would show).
  static std::size_t StartedInProcess();

 private:
  friend class ThreadGroup;
  struct Task {
    ThreadGroup* group;
    std::size_t index;
  };
  // Hands `group` up to `count` threads, each to run one index; returns how many.
  std::size_t Hand(ThreadGroup& group, std::size_t count);
  // Waits until every thread handed to `group` has finished.
  void Wait(ThreadGroup& group);
  // Starts one more thread, waiting for tasks; false when none can be made.
  bool StartThread();
  static void* ThreadMain(void* workers);
  void Serve();

  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable wanted_;  // a task queued, or stopping
  std::condition_variable done_;    // a task ended
  std::deque<Task> tasks_;
  std::vector<pthread_t> threads_;
  std::size_t free_ = 0;  // threads started that have no task of theirs
  bool stopping_ = false;
};

// Work shared among threads borrowed from a Workers: the i-th runs `work(i)`.
class ThreadGroup final {
 public:
  explicit ThreadGroup(Workers& workers) : workers_(workers) {}
  ~ThreadGroup() { JoinAll(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `work(i)` for i from 0 on up to `count` threads, as many as the budget leaves and
  // the system lets us make (0 is possible). Returns how many run. Never throws but
  // bad_alloc.
  std::size_t Start(std::size_t count, std::function<void(std::size_t)> work);
  // Waits for every `work` started to return; the threads go back to the Workers.
  void JoinAll();
  std::size_t size() const { return size_; }

 private:
  friend class Workers;
  Workers& workers_;
  std::function<void(std::size_t)> work_;
  std::size_t size_ = 0;
  std::size_t running_ = 0;  // guarded by the Workers' mutex
};

// Caps glibc's allocator arenas so that helper threads fit an address-space limit (ulimit
// -v), where there is one: a process-wide setting, made once by a program's main before
// any helper thread starts. Without a limit nothing changes.
void FitThreadsToAddressLimit();

// The threads a run uses when told nothing: the cores this process may run on (its CPU
// affinity, and a cgroup's CPU limit where there is one), within reason (past 16 the disk,
// not the cores, sets the pace).
unsigned DefaultJobs();

// The cores a cgroup v2 "cpu.max" text allows ("200000 100000": 2; "150000 100000": 2,
// rounded up); none for "max" or a text that is no limit.
std::optional<unsigned> CoresOfCpuMax(std::string_view cpu_max);

}  // namespace crear

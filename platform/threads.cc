#include "platform/threads.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace crear {

// Enough for libgit2's and the HTML parser's deepest calls on a bounded input, and small
// enough that sixteen threads cost 32 MiB of address space rather than 128.
constexpr std::size_t kStackBytes = 2 << 20;

namespace {

std::atomic<std::size_t> started_in_process{0};

// The process's address-space limit (ulimit -v); none where it has none.
std::optional<rlim_t> AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

// The threads' stacks get at most a quarter of an address-space limit: how many fit.
std::size_t ThreadsInAddressLimit() {
  const std::optional<rlim_t> limit = AddressSpaceLimit();
  if (!limit) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(*limit / 4 / kStackBytes);
}

}  // namespace

// glibc gives each new thread an allocator arena that reserves 64 MiB of address space.
// Under an address-space limit a few of them leave no room for the work itself, and the
// process fails for want of memory it never used: there the arenas are capped at a quarter
// of the limit.
void FitThreadsToAddressLimit() {
  constexpr rlim_t kArenaReserve = rlim_t{64} << 20;
  const std::optional<rlim_t> limit = AddressSpaceLimit();
  if (!limit) return;
  const rlim_t arenas = std::max<rlim_t>(1, *limit / 4 / kArenaReserve);
  mallopt(M_ARENA_MAX, static_cast<int>(std::min<rlim_t>(arenas, 1024)));
}

Workers::~Workers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

std::size_t Workers::StartedInProcess() { return started_in_process; }

bool Workers::StartThread() {
  if (threads_.size() >= budget_ || threads_.size() >= ThreadsInAddressLimit()) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // New threads inherit the signal mask of the one that makes them.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &old);
  pthread_t thread;
  const bool made = pthread_create(&thread, &attributes, ThreadMain, this) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attributes);
  if (!made) return false;
  threads_.push_back(thread);
  ++free_;
  ++started_in_process;
  return true;
}

std::size_t Workers::Hand(ThreadGroup& group, std::size_t count) {
  std::size_t handed = 0;
  {
    const std::lock_guard lock(mutex_);
    while (handed < count && (free_ > 0 || StartThread())) {
      --free_;
      tasks_.push_back(Task{&group, handed++});
    }
    group.running_ = handed;
  }
  wanted_.notify_all();
  return handed;
}

void Workers::Wait(ThreadGroup& group) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&group] { return group.running_ == 0; });
}

void* Workers::ThreadMain(void* workers) {
  static_cast<Workers*>(workers)->Serve();
  return nullptr;
}

void Workers::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping, with nothing left to do
    const Task task = tasks_.front();
    tasks_.pop_front();
    lock.unlock();
    task.group->work_(task.index);
    lock.lock();
    ++free_;
    if (--task.group->running_ == 0) done_.notify_all();
  }
}

std::size_t ThreadGroup::Start(std::size_t count, std::function<void(std::size_t)> work) {
  JoinAll();
  work_ = std::move(work);
  size_ = workers_.Hand(*this, count);
  return size_;
}

void ThreadGroup::JoinAll() {
  if (size_ == 0) return;
  workers_.Wait(*this);
  size_ = 0;
}

std::optional<unsigned> CoresOfCpuMax(std::string_view cpu_max) {
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  unsigned long long quota = 0, period = 0;
  const std::string_view q = cpu_max.substr(0, blank);
  std::string_view p = cpu_max.substr(blank + 1);
  while (!p.empty() && (p.back() == '\n' || p.back() == ' ')) p.remove_suffix(1);
  if (std::from_chars(q.data(), q.data() + q.size(), quota).ptr != q.data() + q.size() ||
      std::from_chars(p.data(), p.data() + p.size(), period).ptr != p.data() + p.size() ||
      quota == 0 || period == 0) {
    return std::nullopt;  // "max", or no number
  }
  return static_cast<unsigned>(std::max<unsigned long long>(1, (quota + period - 1) / period));
}

unsigned DefaultJobs() {
  constexpr unsigned kMostJobs = 16;
  unsigned cores = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  // A container's CPU limit (cgroup v2) caps the threads that can run at once.
  std::ifstream cpu_max("/sys/fs/cgroup/cpu.max");
  std::string limit;
  if (cpu_max && std::getline(cpu_max, limit)) {
    if (const std::optional<unsigned> allowed = CoresOfCpuMax(limit)) {
      cores = std::min(cores, *allowed);
    }
  }
  return std::clamp(cores, 1u, kMostJobs);
}

}  // namespace crear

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

// glibc gives each new thread an allocator arena that reserves 64 MiB of address space.
// Under an address-space limit (ulimit -v) a few of them leave no room for the work itself,
// and the process fails for want of memory it never used: there the arenas are capped at
// a quarter of the limit. Without a limit nothing changes.
// The stacks likewise get at most a quarter: returns how many threads fit.
std::size_t FitToAddressLimit() {
  static const std::size_t most = [] {
    constexpr rlim_t kArenaReserve = rlim_t{64} << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return std::numeric_limits<std::size_t>::max();
    }
    const rlim_t arenas = std::max<rlim_t>(1, limit.rlim_cur / 4 / kArenaReserve);
    mallopt(M_ARENA_MAX, static_cast<int>(std::min<rlim_t>(arenas, 1024)));
    return static_cast<std::size_t>(limit.rlim_cur / 4 / kStackBytes);
  }();
  return most;
}

extern "C" void* RunSlot(void* argument) {
  const auto* slot = static_cast<const ThreadGroup::Slot*>(argument);
  (*slot->work)(slot->index);
  return nullptr;
}

}  // namespace

std::size_t ThreadGroup::Start(std::size_t count, std::function<void(std::size_t)> work) {
  JoinAll();
  count = std::min(count, FitToAddressLimit());
  work_ = std::move(work);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // New threads inherit the signal mask of the one that makes them.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &old);
  slots_.reserve(count);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    slots_.push_back(std::make_unique<Slot>(Slot{&work_, i}));
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RunSlot, slots_.back().get()) != 0) {
      slots_.pop_back();
      break;
    }
    threads_.push_back(thread);
    ++started_in_process;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attributes);
  return threads_.size();
}

void ThreadGroup::JoinAll() {
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
  slots_.clear();
}

std::size_t ThreadGroup::StartedInProcess() { return started_in_process; }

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

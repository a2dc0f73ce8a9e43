#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "platform/prefetch.h"

namespace crear {
namespace {

TEST(ThreadGroupTest, RunsEveryThreadItStartsWithItsOwnIndex) {
  std::atomic<int> sum = 0;
  Workers workers(8);
  ThreadGroup group(workers);
  ASSERT_EQ(group.Start(8, [&](std::size_t i) { sum += static_cast<int>(i) + 1; }), 8u);
  group.JoinAll();
  EXPECT_EQ(sum, 36);
  EXPECT_EQ(group.Start(0, [](std::size_t) {}), 0u);
}

TEST(ThreadGroupTest, ThreadsAreBorrowedWithinTheBudgetAndReusedByTheNextGroup) {
  Workers workers(4);
  const std::size_t before = Workers::StartedInProcess();
  std::atomic<int> ran = 0;
  {
    // Two groups at once share the budget: the second gets what the first left.
    ThreadGroup first(workers), second(workers);
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    const auto hold = [&](std::size_t) {
      std::unique_lock lock(mutex);
      go.wait(lock, [&] { return released; });
      ++ran;
    };
    EXPECT_EQ(first.Start(3, hold), 3u);
    EXPECT_EQ(second.Start(8, hold), 1u);
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    go.notify_all();
  }
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(Workers::StartedInProcess() - before, 4u);
  // A group after them (a Retry, the next run) starts no thread of its own.
  ThreadGroup again(workers);
  EXPECT_EQ(again.Start(4, [&](std::size_t) { ++ran; }), 4u);
  again.JoinAll();
  EXPECT_EQ(ran, 8);
  EXPECT_EQ(Workers::StartedInProcess() - before, 4u);
  Workers none(0);
  EXPECT_EQ(ThreadGroup(none).Start(2, [](std::size_t) {}), 0u);
}

TEST(ThreadGroupTest, ACgroupCpuLimitCountsItsCoresRoundedUp) {
  EXPECT_EQ(CoresOfCpuMax("200000 100000\n"), 2u);
  EXPECT_EQ(CoresOfCpuMax("150000 100000"), 2u);
  EXPECT_EQ(CoresOfCpuMax("50000 100000"), 1u);
  EXPECT_EQ(CoresOfCpuMax("max 100000\n"), std::nullopt);
  EXPECT_EQ(CoresOfCpuMax(""), std::nullopt);
  EXPECT_GE(DefaultJobs(), 1u);
  EXPECT_LE(DefaultJobs(), 16u);
}

TEST(ThreadGroupTest, ThreadsThatCannotBeMadeAreDoneWithoutAndNothingAborts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#else
  // In a child, under an address-space limit that holds a few dozen stacks at most: a
  // thousand threads asked, the pool works with those it got, and the walk gets every
  // result.
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t{160} << 20;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    std::atomic<int> calls = 0;
    FitThreadsToAddressLimit();  // as main does
    Workers workers(1000);
    Prefetch<int> prefetch(workers, 1000, 64, [&](const std::string& path) {
      ++calls;
      Prefetch<int>::Outcome outcome{1, {}};
      if (path.size() < 6) {
        for (const char* below : {"/a", "/b"}) outcome.below.push_back(path + below);
      }
      return outcome;
    });
    if (prefetch.threads() >= 1000) _exit(3);
    int taken = 0;
    std::function<void(const Prefetch<int>::Tickets&)> walk = [&](const auto& tickets) {
      for (const auto& ticket : tickets) {
        Prefetch<int>::Taken got = prefetch.Take(*ticket);
        taken += got.result;
        walk(got.below);
      }
    };
    walk(prefetch.Request({"r"}));
    _exit(taken == 15 ? 0 : 4);  // r, r/a, r/b and their four and eight below
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace crear

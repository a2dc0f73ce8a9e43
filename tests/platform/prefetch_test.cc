#include "platform/prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace crear {
namespace {

// A tree named by its paths: each folder has three below it (one that fails) to depth 4.
using Names = Prefetch<std::string>;

Names::Outcome Name(const std::string& path, std::atomic<int>& calls) {
  ++calls;
  if (path.ends_with("/bad")) throw std::runtime_error("cannot list " + path);
  Names::Outcome outcome{"listed " + path, {}};
  if (std::count(path.begin(), path.end(), '/') < 4) {
    for (const char* below : {"/0", "/1", "/bad"}) outcome.below.push_back(path + below);
  }
  return outcome;
}

// Takes everything below `tickets` depth first, as a walk does, writing what it took.
void TakeAll(Names& prefetch, const Names::Tickets& tickets, std::string& log) {
  for (const auto& ticket : tickets) {
    try {
      Names::Taken taken = prefetch.Take(*ticket);
      log += taken.result + "\n";
      TakeAll(prefetch, taken.below, log);
    } catch (const std::runtime_error& failure) {
      log += std::string(failure.what()) + "\n";
    }
  }
}

TEST(PrefetchTest, TheWalkTakesWhatItWouldHaveFoundAloneEachDoneOnce) {
  std::string alone;
  std::atomic<int> alone_calls = 0;
  {
    Workers workers(0);
    Names prefetch(workers, 0, 1, [&](const std::string& path) { return Name(path, alone_calls); });
    TakeAll(prefetch, prefetch.Request({"r/a", "r/b"}), alone);
  }
  for (unsigned threads : {1u, 2u, 16u}) {
    for (std::size_t ahead : {std::size_t{1}, std::size_t{4}, std::size_t{1000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead) + " ahead");
      std::atomic<int> calls = 0;
      std::string log;
      {
        Workers workers(threads);
        Names prefetch(workers, threads, ahead,
                       [&](const std::string& path) { return Name(path, calls); });
        TakeAll(prefetch, prefetch.Request({"r/a", "r/b"}), log);
      }
      EXPECT_EQ(log, alone);
      EXPECT_EQ(calls, alone_calls);
    }
  }
  EXPECT_NE(alone.find("cannot list r/a/0/bad\n"), std::string::npos);
}

TEST(PrefetchTest, DroppedWorkFreesItsPlaceAheadForTheRest) {
  // The thread fills every place ahead with r/a's tree, which comes first; then r/a is
  // dropped. Unless its results give their places up, the thread stays stopped at the limit
  // and never list r/b. Nothing here races: the test waits for what must happen, and only
  // a broken pool waits out the (generous) bound.
  std::atomic<int> calls = 0, pool_on_b = 0;
  const std::thread::id walk = std::this_thread::get_id();
  constexpr std::size_t kAhead = 4;
  // One thread, so that the order of its work is the queue's: with two, the second could
  // take r/b while the first is still listing r/a.
  Workers workers(1);
  Names prefetch(workers, 1, kAhead, [&](const std::string& path) {
    if (std::this_thread::get_id() != walk && path.starts_with("r/b")) ++pool_on_b;
    return Name(path, calls);
  });
  ASSERT_EQ(prefetch.threads(), 1u);
  Names::Tickets tickets = prefetch.Request({"r/a", "r/b"});
  const auto wait_for = [](const auto& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    return done();
  };
  ASSERT_TRUE(wait_for([&] { return calls >= int(kAhead); }));
  EXPECT_EQ(pool_on_b, 0);  // r/a's tree comes first and fills every place
  prefetch.Drop(*tickets[0]);
  EXPECT_TRUE(wait_for([&] { return pool_on_b > 0; }));
  std::string log;
  TakeAll(prefetch, {tickets[1]}, log);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 22);
}

// No work begins while the results waiting hold the bytes allowed: with the one thread
// stopped there, the walk does what it reaches itself; once it has taken half of them, the
// thread goes on. Nothing here races: the thread works in the walk's order, one at a time.
TEST(PrefetchTest, ResultsWaitingBoundTheBytesAhead) {
  constexpr std::size_t kEach = 10, kAllowed = 30;
  std::atomic<int> calls = 0;
  Workers workers(1);
  Names prefetch(
      workers, 1, 1000,
      [&](const std::string& path) {
        ++calls;
        return Names::Outcome{"listed " + path, {}, kEach};
      },
      kAllowed);
  const Names::Tickets tickets = prefetch.Request({"r/0", "r/1", "r/2", "r/3", "r/4", "r/5"});
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (calls < 3 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  ASSERT_EQ(calls, 3);
  // r/0 to r/2 wait, holding 30 bytes: r/5 is the walk's own work.
  const Names::Taken last = prefetch.Take(*tickets[5]);
  EXPECT_EQ(last.result, "listed r/5");
  EXPECT_EQ(last.maker, Names::kByTheWalk);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(prefetch.Take(*tickets[i]).result, "listed r/" + std::to_string(i));
  EXPECT_EQ(calls, 6);
}

TEST(PrefetchTest, WithoutAnyThreadTheWalkDoesAllTheWork) {
  std::atomic<int> calls = 0;
  Workers workers(0);
  Names prefetch(workers, 0, 8, [&](const std::string& path) { return Name(path, calls); });
  EXPECT_EQ(prefetch.threads(), 0u);
  std::string log;
  TakeAll(prefetch, prefetch.Request({"r"}), log);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 46);  // 1 + 3 + 6 + 12 + 24
  EXPECT_EQ(calls, 46);
}

// What the walk is done with is freed by the worker that made it, or by the walk where it
// made it itself; whatever is left at the end is freed too.
TEST(PrefetchTest, AResultDisposedOfIsFreedByTheThreadThatMadeIt) {
  // Writes down, when destroyed, whether the thread destroying it made it.
  struct Made {
    std::thread::id by;
    std::atomic<int>* elsewhere = nullptr;
    Made() = default;
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    Made(Made&& other) noexcept
        : by(other.by), elsewhere(std::exchange(other.elsewhere, nullptr)) {}
    Made& operator=(Made&& other) noexcept {
      std::swap(by, other.by);
      std::swap(elsewhere, other.elsewhere);
      return *this;
    }
    ~Made() {
      if (elsewhere != nullptr && by != std::this_thread::get_id()) ++*elsewhere;
    }
  };
  using Pool = Prefetch<std::shared_ptr<Made>>;
  std::atomic<int> elsewhere = 0;
  std::atomic<int> made = 0;
  {
    Workers workers(4);
    Pool pool(workers, 4, 8, [&](const std::string& path) {
      ++made;
      auto result = std::make_shared<Made>();
      result->by = std::this_thread::get_id();
      result->elsewhere = &elsewhere;
      Pool::Outcome outcome{std::move(result), {}};
      if (path.size() < 6) {
        for (const char* below : {"/0", "/1"}) outcome.below.push_back(path + below);
      }
      return outcome;
    });
    const std::function<void(const Pool::Tickets&)> walk = [&](const Pool::Tickets& tickets) {
      for (const auto& ticket : tickets) {
        Pool::Taken taken = pool.Take(*ticket);
        walk(taken.below);
        pool.Dispose(taken.maker, std::move(taken.result));
      }
    };
    walk(pool.Request({"r", "s"}));
  }
  EXPECT_EQ(made, 2 * (1 + 2 + 4 + 8));
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace crear

#include "platform/prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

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
    Names prefetch(0, 1, [&](const std::string& path) { return Name(path, alone_calls); });
    TakeAll(prefetch, prefetch.Request({"r/a", "r/b"}), alone);
  }
  for (unsigned threads : {1u, 2u, 16u}) {
    for (std::size_t ahead : {std::size_t{1}, std::size_t{4}, std::size_t{1000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead) + " ahead");
      std::atomic<int> calls = 0;
      std::string log;
      {
        Names prefetch(threads, ahead, [&](const std::string& path) { return Name(path, calls); });
        TakeAll(prefetch, prefetch.Request({"r/a", "r/b"}), log);
      }
      EXPECT_EQ(log, alone);
      EXPECT_EQ(calls, alone_calls);
    }
  }
  EXPECT_NE(alone.find("cannot list r/a/0/bad\n"), std::string::npos);
}

TEST(PrefetchTest, DroppedWorkFreesItsPlaceAheadForTheRest) {
  // r/a's whole tree is dropped while the threads list it. Unless its results give their
  // places up, the threads stop at the limit and the walk lists all of r/b by itself.
  std::atomic<int> calls = 0, by_walk = 0;
  const std::thread::id walk = std::this_thread::get_id();
  Names prefetch(4, 8, [&](const std::string& path) {
    if (std::this_thread::get_id() == walk) ++by_walk;
    return Name(path, calls);
  });
  Names::Tickets tickets = prefetch.Request({"r/a", "r/b"});
  while (calls < 8) std::this_thread::yield();
  prefetch.Drop(*tickets[0]);
  std::string log;
  TakeAll(prefetch, {tickets[1]}, log);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 22);
  EXPECT_LT(by_walk, 22);
}

}  // namespace
}  // namespace crear

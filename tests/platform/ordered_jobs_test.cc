#include "platform/ordered_jobs.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace crear {
namespace {

// However the threads take the jobs, their results come back in the order pushed, a
// failure where its job stands; with no thread lent, each runs on the caller's thread.
TEST(OrderedJobsTest, ResultsComeBackInTheOrderPushedWithEachFailureInItsPlace) {
  for (const unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    OrderedJobs<std::string> jobs(workers, threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> got;
    const auto take = [&] {
      try {
        got.push_back(jobs.PopOldest());
      } catch (const std::runtime_error& failure) {
        got.push_back(std::string("! ") + failure.what());
      }
    };
    for (int i = 0; i < 20; ++i) {
      jobs.Push([i, threads, caller]() -> std::string {
        if (threads == 0) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
        }
        if (i % 7 == 3) throw std::runtime_error("job " + std::to_string(i));
        return std::to_string(i);
      });
      if (i % 3 == 0) take();  // taken as they come, some of them
    }
    while (jobs.size() > 0) take();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
      expected.push_back(i % 7 == 3 ? "! job " + std::to_string(i) : std::to_string(i));
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(jobs.OldestDone());
  }
}

}  // namespace
}  // namespace crear

#include "engine/run/failure_prompt.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_operator.h"

namespace crear {
namespace {

TEST(FailurePromptTest, TextJoinsNumberSourceAndDescription) {
  EXPECT_EQ(FailurePromptText({53, "FileSystem", "No such file or directory: /x"}),
            "Error Inesperado: 53 Generado Por FileSystem -> No such file or directory: /x");
  EXPECT_EQ(FailurePromptText({-2147024891, "", ""}),
            "Error Inesperado: -2147024891 Generado Por  -> ");
}

TEST(FailurePromptTest, GuardedStepsFollowRetryIgnoreAndAbort) {
  const struct {
    std::deque<MessageAnswer> answers;
    std::vector<int> ran;  // the steps that ran to their end
    bool completed;
    int ignored;
  } cases[] = {
      {{MessageAnswer::kRetry}, {1, 2, 3}, true, 0},
      {{MessageAnswer::kIgnore}, {1, 3}, true, 1},
      {{MessageAnswer::kAbort}, {1}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ran.size());
    ScriptedOperator op;
    op.answers = c.answers;
    std::vector<int> ran;
    bool fail_once = true;
    const GuardedOutcome outcome = RunGuardedSteps(op, 1, 3, [&](int step) {
      if (step == 2 && fail_once) {
        fail_once = false;
        throw Failure(1, "Test", "step 2");
      }
      ran.push_back(step);
      return step + 1;
    });
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(!outcome.aborted, c.completed);
    EXPECT_EQ(outcome.ignored, c.ignored);
    EXPECT_EQ(op.pointer_resets, c.completed ? 0 : 1);
  }
}

TEST(FailurePromptTest, AnyExceptionCountsAsAFailureOfTheStep) {
  ScriptedOperator op;
  RunGuardedSteps(op, 1, 1, [](int) -> int { throw std::bad_alloc(); });
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text.rfind("Error Inesperado: -1 Generado Por Crear Sitemap -> ", 0), 0u);
}

}  // namespace
}  // namespace crear

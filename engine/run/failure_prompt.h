// The failure prompt, and the guarded operations that use it.
//
// A guarded operation is a numbered list of steps. When a step fails, the operator chooses:
// Retry runs the failed step again from its beginning, Ignore goes on with the next step of
// the list, Abort ends the operation, which then returns to its caller as after a normal end.
#pragma once

#include <functional>
#include <string>

#include "engine/run/operator.h"
#include "platform/failure.h"

namespace crear {

// "Error Inesperado: <Number> Generado Por <Source> -> <Description>".
std::string FailurePromptText(const ErrorInfo& info);

// Shows the prompt (question icon; Abort, Retry and Ignore) and returns kAbort, kRetry or
// kIgnore. Before it returns kAbort it resets the mouse pointer.
MessageAnswer FailurePrompt(Operator& op, const ErrorInfo& info);

// How a guarded operation ended.
struct GuardedOutcome {
  bool aborted = false;  // the operator chose Abort
  int ignored = 0;       // failures the operator chose to Ignore
};

// Runs steps `first` to `last` of a guarded operation. `run_step(n)` performs step n and
// returns the number of the step to run next; a number past `last` ends the operation.
// Anything a step throws raises the prompt.
GuardedOutcome RunGuardedSteps(Operator& op, int first, int last,
                               const std::function<int(int)>& run_step);

// The same over the steps of an enumeration whose values are the steps' numbers.
template <typename Step>
GuardedOutcome RunGuardedSteps(Operator& op, Step first, Step last,
                               const std::function<Step(Step)>& run_step) {
  return RunGuardedSteps(
      op, static_cast<int>(first), static_cast<int>(last),
      [&run_step](int step) { return static_cast<int>(run_step(static_cast<Step>(step))); });
}

}  // namespace crear

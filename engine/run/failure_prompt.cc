#include "engine/run/failure_prompt.h"

#include <exception>

namespace crear {

std::string FailurePromptText(const ErrorInfo& info) {
  return "Error Inesperado: " + std::to_string(info.Number) + " Generado Por " + info.Source +
         " -> " + info.Description;
}

MessageAnswer FailurePrompt(Operator& op, const ErrorInfo& info) {
  MessageAnswer answer = op.ShowMessage(FailurePromptText(info), MessageIcon::kQuestion,
                                        MessageButtons::kAbortRetryIgnore);
  // A box that answers anything else has no meaning here; stopping is the safe reading.
  if (answer != MessageAnswer::kRetry && answer != MessageAnswer::kIgnore) {
    answer = MessageAnswer::kAbort;
    op.ResetMousePointer();
  }
  return answer;
}

GuardedOutcome RunGuardedSteps(Operator& op, int first, int last,
                               const std::function<int(int)>& run_step) {
  GuardedOutcome outcome;
  int step = first;
  while (step <= last) {
    try {
      step = run_step(step);
    } catch (const std::exception& e) {
      // Anything a step throws is a failure of that step, not only our own Failure.
      const auto* failure = dynamic_cast<const Failure*>(&e);
      const ErrorInfo info =
          failure ? failure->info() : ErrorInfo{kErrUnexpected, "Crear Sitemap", e.what()};
      switch (FailurePrompt(op, info)) {
        case MessageAnswer::kRetry:
          break;
        case MessageAnswer::kIgnore:
          ++outcome.ignored;
          ++step;
          break;
        default:
          outcome.aborted = true;
          return outcome;
      }
    }
  }
  return outcome;
}

}  // namespace crear

// Answers to the failure prompt for tests, given in advance, and a record of every box.
// Both scripted fakes (of the engine's operator and of the window's boxes) answer from one.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/run/operator.h"

namespace crear {

class AnswerScript {
 public:
  struct Box {
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
  };

  // Answers to the failure prompt, in order; Abort once they run out.
  std::deque<MessageAnswer> answers;
  std::vector<Box> boxes;
  int pointer_resets = 0;

  // Records the box and gives the next answer: OK for an OK box.
  MessageAnswer Answer(const Box& box) {
    boxes.push_back(box);
    if (box.buttons == MessageButtons::kOk) return MessageAnswer::kOk;
    if (answers.empty()) return MessageAnswer::kAbort;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The texts of the boxes shown, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Box& box : boxes) out.push_back(box.text);
    return out;
  }
  int prompts() const {
    int n = 0;
    for (const Box& box : boxes) n += box.buttons == MessageButtons::kAbortRetryIgnore;
    return n;
  }
};

}  // namespace crear

// Message boxes for window tests: every box is recorded, and the failure prompt is answered
// by a script, optionally running a step of the test first (to change a field, say).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "window/message_boxes.h"

namespace crear {

class ScriptedBoxes : public MessageBoxes {
 public:
  struct Box {
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
  };

  std::deque<MessageAnswer> answers;       // Abort once they run out
  std::function<void(const Box&)> on_box;  // runs before the answer is given
  std::vector<Box> boxes;
  int pointer_resets = 0;

  MessageAnswer Show(QWidget*, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override {
    boxes.push_back({text, icon, buttons});
    if (on_box) on_box(boxes.back());
    if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
    if (answers.empty()) return MessageAnswer::kAbort;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ResetMousePointer() override { ++pointer_resets; }

  int prompts() const {
    int n = 0;
    for (const Box& box : boxes) n += box.buttons == MessageButtons::kAbortRetryIgnore;
    return n;
  }
};

}  // namespace crear

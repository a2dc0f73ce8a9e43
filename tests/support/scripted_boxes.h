// Message boxes for window tests: every box is recorded, and the failure prompt is answered
// by a script, optionally running a step of the test first (to change a field, say).
#pragma once

#include <functional>
#include <string>

#include "tests/support/answer_script.h"
#include "window/message_boxes.h"

namespace crear {

class ScriptedBoxes final : public MessageBoxes, public AnswerScript {
 public:
  std::function<void(const Box&)> on_box;  // runs before the answer is given

  MessageAnswer Show(QWidget*, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override {
    const Box box{text, icon, buttons};
    if (on_box) on_box(box);
    return Answer(box);
  }
  void ResetMousePointer() override { ++pointer_resets; }
};

}  // namespace crear

// An operator for tests: fields set by the test, prompt answers taken from a script, and
// every box recorded.
#pragma once

#include <string>

#include "engine/run/operator.h"
#include "platform/failure.h"
#include "tests/support/answer_script.h"

namespace crear {

class ScriptedOperator final : public Operator, public AnswerScript {
 public:
  std::string server;
  std::string directory;
  std::string editor;
  // How many of the next SetEditorText calls fail.
  int failing_editor_sets = 0;
  int editor_sets = 0;

  std::string ServerText() override { return server; }
  std::string DirectoryText() override { return directory; }
  void SetEditorText(const std::string& text) override {
    if (failing_editor_sets > 0) {
      --failing_editor_sets;
      throw Failure(ENOMEM, "RichTextBox1", "Out of memory");
    }
    ++editor_sets;
    editor = text;
  }
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    return Answer({text, icon, buttons});
  }
  void ResetMousePointer() override { ++pointer_resets; }
};

}  // namespace crear

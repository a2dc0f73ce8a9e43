// An operator for tests: fields and editor text set by the test, prompt answers taken from a
// script, and every box recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/operator.h"
#include "platform/failure.h"

namespace crear {

class ScriptedOperator : public Operator {
 public:
  struct Box {
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
  };

  std::string server;
  std::string directory;
  std::string editor;
  // Answers to the failure prompt, in order; Abort once they run out.
  std::deque<MessageAnswer> answers;
  // How many of the next SetEditorText calls fail.
  int failing_editor_sets = 0;

  std::vector<Box> boxes;
  int editor_sets = 0;
  int pointer_resets = 0;

  std::string ServerText() override { return server; }
  std::string DirectoryText() override { return directory; }
  std::string EditorText() override { return editor; }
  void SetEditorText(const std::string& text) override {
    if (failing_editor_sets > 0) {
      --failing_editor_sets;
      throw Failure(7, "RichTextBox1", "Out of memory");
    }
    ++editor_sets;
    editor = text;
  }
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    boxes.push_back({text, icon, buttons});
    if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
    if (answers.empty()) return MessageAnswer::kAbort;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ResetMousePointer() override { ++pointer_resets; }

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

// What the sitemap engine needs of the person at the window: the two input fields, the
// editor pane, message boxes and the mouse pointer. The window implements it with real
// controls, the command line with its options and standard error, tests with a script.
#pragma once

#include <string>

namespace crear {

enum class MessageIcon { kExclamation, kInformation, kQuestion };
enum class MessageButtons { kOk, kAbortRetryIgnore };
enum class MessageAnswer { kOk, kAbort, kRetry, kIgnore };

class Operator {
 public:
  virtual ~Operator() = default;

  // The text of the server field (txtServidor), exactly as typed.
  virtual std::string ServerText() = 0;
  // The text of the folder field (txtDirectori), exactly as typed.
  virtual std::string DirectoryText() = 0;
  // Replaces the editor pane's whole text; may throw Failure.
  virtual void SetEditorText(const std::string& text) = 0;
  // Shows a modal box with the application's title and returns the button pressed. An
  // Abort, Retry and Ignore box answers one of those three and has no other way out.
  virtual MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                                    MessageButtons buttons) = 0;
  // Sets the screen's mouse pointer to its default shape.
  virtual void ResetMousePointer() = 0;
};

}  // namespace crear

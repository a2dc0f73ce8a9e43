// The one seam through which the window shows message boxes, so that tests can answer
// them from a script instead of a person, and the real boxes behind it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/run/operator.h"

class QPushButton;

namespace crear {

inline constexpr char kApplicationTitle[] = "Crear Sitemap";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // Shows a box modal to the application, titled kApplicationTitle, and returns the button
  // pressed.
  virtual MessageAnswer Show(QWidget* parent, const std::string& text, MessageIcon icon,
                             MessageButtons buttons) = 0;
  // Sets the mouse pointer to its default shape, dropping any override cursor.
  virtual void ResetMousePointer() = 0;
};

// One message box: an icon, the text shown as plain text (never as markup), and its buttons
// in a fixed order left to right, whatever the style or the platform's button layout: OK,
// or Abort, Retry and Ignore. Abort starts focused and is the default. A box of OK alone
// closes with Escape or its title bar's close button, both answering OK; the failure
// prompt closes only through its three buttons.
class MessageDialog final : public QDialog {
  Q_OBJECT

 public:
  MessageDialog(QWidget* parent, const std::string& text, MessageIcon icon, MessageButtons buttons);

  // The button pressed; kAbort for a prompt closed some other way (which its buttons alone
  // can do), kOk for an OK box.
  MessageAnswer answer() const { return answer_; }
  // The buttons, left to right.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }

 protected:
  // Escape and the title bar's close button come here (QDialog::closeEvent keeps a box
  // that reject() leaves open).
  void reject() override;
  // Tells screen readers of the alert.
  void showEvent(QShowEvent* event) override;

 private:
  void Answer(MessageAnswer answer);

  MessageButtons kind_;
  MessageAnswer answer_;
  std::vector<QPushButton*> buttons_;
};

// Real boxes, shown with MessageDialog.
class QtMessageBoxes final : public MessageBoxes {
 public:
  MessageAnswer Show(QWidget* parent, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override;
  void ResetMousePointer() override;
};

}  // namespace crear

// The one seam through which the window shows message boxes, so that tests can answer
// them from a script instead of a person.
#pragma once

#include <string>

#include "engine/operator.h"

class QWidget;

namespace crear {

inline constexpr char kApplicationTitle[] = "Crear Sitemap";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // Shows a box modal to the application, titled kApplicationTitle, with the first button
  // as the default, and returns the button pressed.
  virtual MessageAnswer Show(QWidget* parent, const std::string& text, MessageIcon icon,
                             MessageButtons buttons) = 0;
  // Sets the mouse pointer to its default shape, dropping any override cursor.
  virtual void ResetMousePointer() = 0;
};

// Real boxes. An Abort, Retry and Ignore box can only be closed by one of its buttons:
// Escape and the title bar's close button do nothing.
class QtMessageBoxes : public MessageBoxes {
 public:
  MessageAnswer Show(QWidget* parent, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override;
  void ResetMousePointer() override;
};

}  // namespace crear

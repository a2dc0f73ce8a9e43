#include "window/message_boxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace crear {
namespace {

// A box whose only ways out are its buttons.
class ButtonsOnlyBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (clickedButton() == nullptr) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(QWidget* parent, const std::string& text, MessageIcon icon,
                                   MessageButtons buttons) {
  ButtonsOnlyBox box(parent);
  box.setWindowTitle(kApplicationTitle);
  box.setIcon(ToQt(icon));
  box.setText(QString::fromStdString(text));
  box.setWindowModality(Qt::ApplicationModal);
  if (buttons == MessageButtons::kOk) {
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    return MessageAnswer::kOk;
  }
  box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                     ~Qt::WindowCloseButtonHint);
  QPushButton* abort = box.addButton(QMessageBox::Abort);
  QPushButton* retry = box.addButton(QMessageBox::Retry);
  QPushButton* ignore = box.addButton(QMessageBox::Ignore);
  box.setDefaultButton(abort);
  box.exec();
  if (box.clickedButton() == retry) return MessageAnswer::kRetry;
  if (box.clickedButton() == ignore) return MessageAnswer::kIgnore;
  return MessageAnswer::kAbort;
}

void QtMessageBoxes::ResetMousePointer() {
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

}  // namespace crear

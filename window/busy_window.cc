#include "window/busy_window.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace crear {
namespace {

constexpr qint64 kPumpMilliseconds = 50;

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

BusyWindow::BusyWindow(QWidget* window) : window_(window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_set_ = true;
  qApp->installEventFilter(this);
  since_pump_.start();
}

BusyWindow::~BusyWindow() {
  qApp->removeEventFilter(this);
  // Abort may have reset the pointer already (the failure prompt does).
  if (cursor_set_ && QApplication::overrideCursor() != nullptr) {
    QApplication::restoreOverrideCursor();
  }
}

void BusyWindow::Pump() {
  if (since_pump_.elapsed() < kPumpMilliseconds) return;
  QApplication::processEvents(QEventLoop::AllEvents);
  since_pump_.restart();
}

bool BusyWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(event->type()) || !watched->isWidgetType()) return false;
  // Input to the window and its controls waits for no one: it is dropped. A box the
  // command shows is a window of its own, and takes its input.
  return static_cast<QWidget*>(watched)->window() == window_;
}

BusyWindow::Interlude::Interlude(BusyWindow* busy) {
  if (busy == nullptr) return;
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  pushed_ = true;
}

BusyWindow::Interlude::~Interlude() {
  if (pushed_ && QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

}  // namespace crear

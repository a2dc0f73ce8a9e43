// For window tests: answering a real message box from the test itself.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTest>
#include <QTimer>

#include "window/message_boxes.h"

namespace crear {

// Runs `answer` on the box that `show` puts up, once it is up; a box still open after
// five seconds is closed, so that a failed check fails the test instead of hanging it.
template <typename Show, typename Answer>
void WithNextBox(Show show, Answer answer) {
  bool answered = false;
  QTimer::singleShot(0, [&] {
    answered = true;
    answer(qobject_cast<MessageDialog*>(QApplication::activeModalWidget()));
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(0);
  });
  guard.start(5000);
  show();
  QVERIFY(answered);
}

}  // namespace crear

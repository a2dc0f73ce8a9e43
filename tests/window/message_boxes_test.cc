// Tests of window/message_boxes.{h,cc}: the boxes the operator answers, and the failure
// prompt that can be left only by its buttons.
#include "window/message_boxes.h"

#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTranslator>
#include <QWidget>

#include "tests/support/next_box.h"

namespace crear {

// Shows real dialogs and answers them from inside their own event loop through WithNextBox.
// Results are stored in locals and checked after Show has returned, since a failed check in a
// lambda would leave only the lambda.
class MessageBoxesTest : public QObject {
  Q_OBJECT

 private:
  // Never shown itself; it serves only as the parent handed to the boxes.
  QWidget parent_;  // the window a box belongs to

 private slots:
  // Escape and the close button must leave the failure prompt up; only then is Retry pressed, so
  // kRetry shows that neither attempt supplied the answer.
  void realFailurePromptLeavesOnlyByItsButtons() {
    QtMessageBoxes real;
    bool escape_ignored = false, close_ignored = false, abort_default = false, found = false;
    QString title, text;
    MessageAnswer answer = MessageAnswer::kOk;
    // Puts a busy cursor in place, which ResetMousePointer has to have cleared by the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WithNextBox(
        [&] {
          // The tags and the entity in the text must come back unchanged from the label.
          answer = real.Show(&parent_, "Error Inesperado: 1 Generado Por x -> <b>y</b> &lt;",
                             MessageIcon::kQuestion, MessageButtons::kAbortRetryIgnore);
        },
        [&](MessageDialog* box) {
          found = box != nullptr;
          if (!found) return;
          title = box->windowTitle();
          text = box->findChild<QLabel*>("text")->text();
          // Abort is both the default button and the focused one.
          abort_default = box->buttons()[0]->isDefault() && box->focusWidget() == box->buttons()[0];
          QTest::keyClick(box, Qt::Key_Escape);
          escape_ignored = box->isVisible();
          box->close();
          close_ignored = box->isVisible();
          box->buttons()[1]->click();
        });
    QVERIFY(found);
    QCOMPARE(answer, MessageAnswer::kRetry);
    QCOMPARE(title, QString("Crear Sitemap"));
    QCOMPARE(text, QString("Error Inesperado: 1 Generado Por x -> <b>y</b> &lt;"));
    QVERIFY(abort_default);
    QVERIFY(escape_ignored);
    QVERIFY(close_ignored);
    real.ResetMousePointer();
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void okBoxesCloseWithEscapeOrTheirCloseButtonAnsweringOk() {
    QtMessageBoxes real;
    for (const bool by_escape : {true, false}) {
      bool closed = false;
      // Starts as an answer an OK box does not offer, so kOk must have come from Show.
      MessageAnswer answer = MessageAnswer::kAbort;
      WithNextBox(
          [&] {
            answer =
                real.Show(&parent_, "Sitemap Fet!", MessageIcon::kInformation, MessageButtons::kOk);
          },
          [&](MessageDialog* box) {
            if (box == nullptr) return;
            if (by_escape) {
              QTest::keyClick(box, Qt::Key_Escape);
            } else {
              box->close();
            }
            closed = !box->isVisible();
          });
      QVERIFY(closed);
      QCOMPARE(answer, MessageAnswer::kOk);
    }
  }

  void promptButtonsAreAbortRetryIgnoreOnEveryStyle() {
    // The name is kept, not the pointer, because setStyle deletes the style it replaces.
    const QString app_style = QApplication::style()->name();
    for (const QString& key : QStyleFactory::keys()) {
      for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setStyle(key);
        QApplication::setLayoutDirection(direction);
        MessageDialog box(nullptr, "Error Inesperado: 1 Generado Por x -> y",
                          MessageIcon::kQuestion, MessageButtons::kAbortRetryIgnore);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const std::vector<QPushButton*>& buttons = box.buttons();
        const QByteArray row = (key + (direction == Qt::RightToLeft ? " rtl" : "")).toUtf8();
        QVERIFY2(buttons.size() == 3, row.constData());
        // A caption may carry an access-key mark, which is taken out before comparing.
        QVERIFY2(buttons[0]->text().remove('&') == "Abort", row.constData());
        QVERIFY2(buttons[1]->text().remove('&') == "Retry", row.constData());
        QVERIFY2(buttons[2]->text().remove('&') == "Ignore", row.constData());
        // Positions are taken relative to the window, so they compare even if the buttons sit in
        // nested widgets.
        const auto left = [](QPushButton* b) { return b->mapTo(b->window(), QPoint(0, 0)).x(); };
        // Abort, Retry, Ignore must run from left to right even in a right-to-left layout, which
        // would normally mirror them.
        QVERIFY2(left(buttons[0]) < left(buttons[1]) && left(buttons[1]) < left(buttons[2]),
                 row.constData());
        QVERIFY2(buttons[0]->isDefault() && box.focusWidget() == buttons[0], row.constData());
        // Wide enough for a window manager to show the title whole.
        QFont bold = box.font();
        bold.setBold(true);
        QVERIFY2(box.width() > QFontMetrics(bold).horizontalAdvance("Crear Sitemap") * 2,
                 row.constData());
      }
    }
    // Direction and style belong to the whole application, so both are put back for the tests that
    // follow.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::setStyle(app_style);
  }

  void thePromptsButtonsAreInTheUsersLanguageInTheSameOrder() {
    QTranslator catalan;
    if (!catalan.load(QLocale("ca_ES"), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QSKIP("Qt's Catalan translations are not installed (qt6-translations-l10n)");
    }
    QApplication::installTranslator(&catalan);
    MessageDialog box(&parent_, "x", MessageIcon::kQuestion, MessageButtons::kAbortRetryIgnore);
    // Removed before the captions are read, so they must have been translated when the box was
    // built.
    QApplication::removeTranslator(&catalan);
    QStringList captions;
    for (QPushButton* button : box.buttons()) captions << button->text();
    // Qt's Catalan says "Interromp" for Abort.
    QCOMPARE(captions, (QStringList{"Interromp", "Reintenta", "Ignora"}));
    // The object name stays the same in every language, so code can find the button whatever its
    // caption.
    QCOMPARE(box.buttons()[0]->objectName(), QString("abort"));
  }
};

}  // namespace crear

// The boxes need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(crear::MessageBoxesTest)
#include "message_boxes_test.moc"

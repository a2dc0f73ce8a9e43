// The window's test fixture: a FormSitemap over the real file system, with scripted boxes
// and a folder of its own, and its controls found as any Qt tool finds them. Mixed into
// each window test class, whose init and cleanup slots call Init and Reset.
#pragma once

#include <memory>

#include <algorithm>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QFrame>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "platform/real_file_system.h"
#include "platform/sitemap_file.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/next_box.h"
#include "tests/support/scripted_boxes.h"
#include "tests/support/test_files.h"
#include "window/form_sitemap.h"
#include "window/layout.h"

namespace crear {

class FormFixture {
 protected:
  ScriptedBoxes boxes_;
  std::unique_ptr<FormSitemap> form_;
  std::unique_ptr<QTemporaryDir> dir_;

  // The window's controls, found as any Qt tool finds them: by their object names.
  template <typename T>
  T* Control(const char* name) const {
    T* control = form_->findChild<T*>(name);
    if (control == nullptr) qFatal("no control named %s", name);
    return control;
  }
  QLabel* Label1() const { return Control<QLabel>("Label1"); }
  QLineEdit* txtServidor() const { return Control<QLineEdit>("txtServidor"); }
  QPushButton* cmdDefecte() const { return Control<QPushButton>("cmdDefecte"); }
  QLabel* Label2() const { return Control<QLabel>("Label2"); }
  QLineEdit* txtDirectori() const { return Control<QLineEdit>("txtDirectori"); }
  QPushButton* cmdCrea() const { return Control<QPushButton>("cmdCrea"); }
  QPushButton* cmdCarregaXml() const { return Control<QPushButton>("cmdCarregaXml"); }
  QPushButton* cmdGravaXml() const { return Control<QPushButton>("cmdGravaXml"); }
  QFrame* Line1() const { return Control<QFrame>("Line1"); }
  QLabel* Label3() const { return Control<QLabel>("Label3"); }
  QPlainTextEdit* RichTextBox1() const { return Control<QPlainTextEdit>("RichTextBox1"); }

  QString Path(const QString& name) const { return dir_->filePath(name); }
  QByteArray ReadFile(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(Path(name)).path());
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // The pane's text as the operator sees it; toPlainText() would turn no-break spaces to blanks.
  QString Pane() const {
    return RichTextBox1()->document()->toRawText().replace(QChar::ParagraphSeparator, '\n');
  }
  // The pane's size that the resize rule gives for a client area of `client` pixels:
  // margins of 240 twips (16 pixels) below, 160 twips to the right, rounded to a pixel.
  static QSize PaneFor(QSize client) {
    return QSize(qRound(client.width() - 16 - 160 / 15.0), client.height() - 120 - 16);
  }
  // Every button's caption fits its contents' rectangle.
  void VerifyCaptionsFit() const {
    for (QPushButton* button : {cmdDefecte(), cmdCrea(), cmdCarregaXml(), cmdGravaXml()}) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect contents =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      const int caption = button->fontMetrics().horizontalAdvance(button->text());
      QVERIFY2(caption <= contents.width(),
               qPrintable(button->objectName() +
                          QString(": caption %1, room %2").arg(caption).arg(contents.width())));
    }
  }
  void ShowAndActivate() {
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void Init() {
    boxes_ = ScriptedBoxes();
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<FormSitemap>(boxes_, RealFileSystemFactory());
  }
  void Reset() {
    form_.reset();
    dir_.reset();
  }
};

}  // namespace crear

#include "window/form_sitemap.h"

#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/real_file_system.h"
#include "tests/support/scripted_boxes.h"
#include "tests/support/test_files.h"
#include "window/layout.h"
#include "window/sitemap_file.h"

namespace crear {

class FormSitemapTest : public QObject {
  Q_OBJECT

 private:
  ScriptedBoxes boxes_;
  std::unique_ptr<FormSitemap> form_;
  std::unique_ptr<QTemporaryDir> dir_;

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
    return form_->RichTextBox1->document()->toRawText().replace(QChar::ParagraphSeparator, '\n');
  }
  // The pane's size that the resize rule gives for a client area of `client` pixels:
  // margins of 240 twips (16 pixels) below, 160 twips to the right, rounded to a pixel.
  static QSize PaneFor(QSize client) {
    return QSize(qRound(client.width() - 16 - 160 / 15.0), client.height() - 120 - 16);
  }
  void ShowAndActivate() {
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

 private slots:
  void init() {
    boxes_ = ScriptedBoxes();
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<FormSitemap>(boxes_, RealFileSystemFactory());
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  void startsInCompactModeWithTheFocusOnCrea() {
    ShowAndActivate();
    for (QWidget* w : std::initializer_list<QWidget*>{
             form_->Label1, form_->txtServidor, form_->cmdDefecte, form_->Label2,
             form_->txtDirectori, form_->cmdCrea, form_->cmdCarregaXml, form_->Line1}) {
      QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    }
    QVERIFY(!form_->Label3->isVisible());
    QVERIFY(!form_->RichTextBox1->isVisible());
    QVERIFY(!form_->cmdGravaXml->isVisible());
    QCOMPARE(form_->windowTitle(), QString("Crear Sitemap"));
    QCOMPARE(form_->frameGeometry().size(), QSize(315, 147));  // 4725 by 2205 twips
    QVERIFY(form_->cmdCarregaXml->x() >= form_->width());      // out of view, not hidden
    // The designed frame leaves a client area too low for the pane; a thinner one may not.
    const QSize pane = form_->height() * 15 > 2040 ? PaneFor(form_->size()) : QSize(369, 137);
    QCOMPARE(form_->RichTextBox1->size(), pane);
    QCOMPARE(QApplication::focusWidget(), form_->cmdCrea);
    QCOMPARE(form_->Label2->text(), QString::fromUtf8("Directori F\xC3\xADsic:"));
  }

  void tabFromTheFolderFieldReachesLoadAndSpaceRunsIt() {
    WriteFile("sitemap.xml", "loaded\r\n");
    ShowAndActivate();
    form_->txtDirectori->setText(dir_->path());
    form_->txtDirectori->setFocus();
    QTest::keyClick(form_->txtDirectori, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->cmdCarregaXml);
    QTest::keyClick(form_->cmdCarregaXml, Qt::Key_Space);
    QCOMPARE(Pane(), QString("loaded\n"));
    QVERIFY(!form_->RichTextBox1->isVisible());  // still compact
  }

  void editingModeFromANormalWindowThenRestored() {
    ShowAndActivate();
    form_->cmdCrea->click();  // empty fields: the warning, then editing mode all the same
    QCOMPARE(boxes_.boxes.size(), size_t(1));
    QVERIFY(form_->isMaximized());
    QVERIFY(form_->Label3->isVisible() && form_->RichTextBox1->isVisible() &&
            form_->cmdGravaXml->isVisible());
    form_->showNormal();
    QTRY_COMPARE(form_->frameGeometry().size(), QSize(403, 301));  // 6045 by 4515 twips
    QCOMPARE(form_->RichTextBox1->size(), PaneFor(form_->size()));
  }

  void editingModeOnAMaximisedWindowSetsNoSize() {
    ShowAndActivate();
    form_->showMaximized();
    QTRY_VERIFY(form_->isMaximized());
    form_->HabilitaEdicioSitemap();
    QVERIFY(form_->isMaximized());
    form_->showNormal();
    QTRY_COMPARE(form_->frameGeometry().size(), QSize(315, 147));
  }

  void resizeRuleForClientAreas() {
    // Twips: client width and height, then the pane's width and height (0 for no change).
    const struct {
      double width, height;
      int pane_width, pane_height;
    } cases[] = {
        {5925, 4005, 5525, 1965},  // the designed client area
        {5925, 2040, 0, 0},        // no height left
        {400, 4005, 0, 0},         // no width left
        {5925, 2041.5, 5525, 2},   // 1.5 rounds to the even 2
        {5925, 2042.5, 5525, 2},   // 2.5 rounds to the even 2
        {400.5, 2043, 0, 3},       // 0.5 rounds to 0: no width
        {401.5, 2043, 2, 3},
    };
    for (const auto& c : cases) {
      const std::optional<QSize> pane = PaneSizeForClient(c.width, c.height, 240, 1800);
      const QByteArray row = QString("client %1 x %2").arg(c.width).arg(c.height).toUtf8();
      QVERIFY2(pane.has_value() == (c.pane_width > 0), row.constData());
      if (pane) QVERIFY2(*pane == QSize(c.pane_width, c.pane_height), row.constData());
    }
  }

  void resizeRuleSizesTheHiddenPaneAndLeavesItAtZeroHeight() {
    ShowAndActivate();
    form_->resize(500, 300);
    QVERIFY(!form_->RichTextBox1->isVisible());
    QCOMPARE(form_->RichTextBox1->size(), QSize(473, 164));
    form_->resize(600, 136);  // 2040 twips high: no height left, so no change at all
    QCOMPARE(form_->RichTextBox1->size(), QSize(473, 164));
  }

  void defaultsFillBothFieldsAndNothingElse() {
    form_->txtServidor->setText("old");
    form_->RichTextBox1->setPlainText("pane");
    form_->cmdDefecte->click();
    QCOMPARE(form_->txtServidor->text(), QString(kDefaultServer));
    QCOMPARE(form_->txtDirectori->text(), QString("D:\\Treball\\Tavonel\\Web"));
    QCOMPARE(Pane(), QString("pane"));
    QVERIFY(!form_->RichTextBox1->isVisible() && !form_->isMaximized());
    QVERIFY(boxes_.boxes.empty());
  }

  void createFillsThePaneAfterTheDoneBoxInThePreviousMode() {
    WriteFile("site/index.html", "<p>hi</p>");
    ShowAndActivate();
    form_->txtServidor->setText("http://www.example.cat");
    form_->txtDirectori->setText(Path("site"));
    bool maximised_at_box = true;
    boxes_.on_box = [&](const ScriptedBoxes::Box&) { maximised_at_box = form_->isMaximized(); };
    form_->cmdCrea->click();
    QCOMPARE(boxes_.boxes.size(), size_t(1));
    QCOMPARE(boxes_.boxes[0].text, std::string("Sitemap Fet!"));
    QVERIFY(!maximised_at_box);
    QVERIFY(form_->isMaximized());
    QVERIFY(Pane().startsWith("<?xml version='1.0' encoding='UTF-8'?>\n"));
    QVERIFY(Pane().contains("<loc>http://www.example.cat/index.html</loc>"));
    QVERIFY(Pane().endsWith("</urlset>\n"));
    QCOMPARE(form_->runState().sWebServer, std::string("http://www.example.cat"));
  }

  void createThatFailsOrWarnsKeepsThePane() {
    form_->RichTextBox1->setPlainText("earlier");
    form_->txtServidor->setText("http://x");
    form_->txtDirectori->setText(Path("missing"));
    form_->cmdCrea->click();  // the prompt answers Abort
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(boxes_.pointer_resets, 1);
    QCOMPARE(Pane(), QString("earlier"));
    QVERIFY(form_->isMaximized());
    form_->txtServidor->clear();
    form_->cmdCrea->click();
    QCOMPARE(boxes_.boxes.back().text,
             std::string("Heu de proporcionar el directori local i el servidor web!"));
    QCOMPARE(Pane(), QString("earlier"));
  }

  void saveAndLoadGiveBackTheSameText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("sitemap") << "<?xml version='1.0'?>\n<urlset>\n</urlset>\n";
    QTest::newRow("comma, blank, quote") << "a,b\n  lead\n\"quoted\" line\n";
    QTest::newRow("accents") << QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x99 \xC2\xA0nbsp\n");
    QTest::newRow("blank lines") << "\n\nx\n\n";
  }
  void saveAndLoadGiveBackTheSameText() {
    QFETCH(QString, text);
    form_->txtDirectori->setText(dir_->path());
    form_->RichTextBox1->setPlainText(text);
    form_->cmdGravaXml->click();
    QByteArray expected = text.toUtf8();
    expected.replace("\n", "\r\n");
    QCOMPARE(ReadFile("sitemap.xml"), expected);
    form_->RichTextBox1->setPlainText("something else");
    form_->cmdCarregaXml->click();
    QCOMPARE(Pane(), text);
    QVERIFY(boxes_.boxes.empty());
  }

  void emptyPaneSavesAsOneLineEndAndStaysSo() {
    form_->txtDirectori->setText(dir_->path() + "/ ");
    form_->cmdGravaXml->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    form_->cmdCarregaXml->click();
    form_->cmdGravaXml->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    WriteFile("sitemap.xml", "");
    form_->cmdCarregaXml->click();
    QCOMPARE(Pane(), QString());
  }

  void loadReadsWindows1252Files() {
    WriteFile("sitemap.xml", "caf\xE9 \x92\x80\r\n");
    form_->txtDirectori->setText(dir_->path());
    form_->cmdCarregaXml->click();
    QCOMPARE(Pane(), QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x99\xE2\x82\xAC\n"));
  }

  void loadThatCannotOpenKeepsThePane() {
    form_->RichTextBox1->setPlainText("kept");
    form_->txtDirectori->setText(Path("missing"));
    boxes_.answers = {MessageAnswer::kIgnore, MessageAnswer::kIgnore};
    form_->cmdCarregaXml->click();
    QCOMPARE(boxes_.prompts(), 2);  // the open, then the read of the unopened file
    QVERIFY(QString::fromStdString(boxes_.boxes[0].text).startsWith("Error Inesperado: "));
    QCOMPARE(Pane(), QString("kept"));
    QDir().mkpath(Path("folder/sitemap.xml"));  // a folder where the file should be
    form_->txtDirectori->setText(Path("folder"));
    form_->cmdCarregaXml->click();
    QCOMPARE(Pane(), QString("kept"));
  }

  void loadTakesHugeAndBinaryFilesWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray line = "<url><loc>http://www.example.cat/section/page.html</loc></url>\r\n";
    QTest::newRow("100 MB") << line.repeated(100 * 1024 * 1024 / line.size());
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r\n\r\rd");
    QByteArray binary(1024 * 1024, '\0');
    quint32 seed = 1;
    for (char& c : binary) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    QTest::newRow("binary") << binary;
  }
  void loadTakesHugeAndBinaryFilesWhole() {
    QFETCH(QByteArray, bytes);
    WriteFile("sitemap.xml", bytes);
    form_->txtDirectori->setText(dir_->path());
    form_->RichTextBox1->setPlainText("before");
    form_->cmdCarregaXml->click();
    QVERIFY(boxes_.boxes.empty());
    // The pane holds the decoded text, its line ends (CR LF, CR or LF) all as CR LF.
    const std::string decoded = SitemapFileText(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::string expected;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      if (decoded[i] == '\r' || decoded[i] == '\n') {
        expected += "\r\n";
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
      } else {
        expected += decoded[i];
      }
    }
    QVERIFY(form_->EditorText() == expected);
  }

  void saveThatCannotWriteLeavesTheOldFileAsItWas_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("abort") << int(MessageAnswer::kAbort);
    QTest::newRow("ignore") << int(MessageAnswer::kIgnore);
  }
  void saveThatCannotWriteLeavesTheOldFileAsItWas() {
    QFETCH(int, answer);
    WriteFile("sitemap.xml", "old sitemap\r\n");
    form_->txtDirectori->setText(dir_->path());
    form_->RichTextBox1->setPlainText(QString(64 * 1024, QChar('x')));
    boxes_.answers = {static_cast<MessageAnswer>(answer)};

    // A full disk, for real: writes past 4 KiB fail with EFBIG.
    {
      const FileSizeLimit full_disk(4096);
      form_->cmdGravaXml->click();
    }

    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("old sitemap\r\n"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sitemap.xml"});
  }

  void retryAtTheSaveOpenReadsTheFolderFieldAgain() {
    form_->txtDirectori->setText(Path("missing"));
    form_->RichTextBox1->setPlainText("text\n");
    boxes_.answers = {MessageAnswer::kRetry};
    boxes_.on_box = [&](const ScriptedBoxes::Box&) { form_->txtDirectori->setText(dir_->path()); };
    form_->cmdGravaXml->click();
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("text\r\n"));
  }

  void realFailurePromptLeavesOnlyByItsButtons() {
    QtMessageBoxes real;
    bool escape_ignored = false, close_ignored = false, abort_default = false;
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      abort_default = box->defaultButton() == box->button(QMessageBox::Abort);
      QTest::keyClick(box, Qt::Key_Escape);
      escape_ignored = box->isVisible();
      box->close();
      close_ignored = box->isVisible();
      box->button(QMessageBox::Retry)->click();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCOMPARE(real.Show(form_.get(), "Error Inesperado: 1 Generado Por x -> y",
                       MessageIcon::kQuestion, MessageButtons::kAbortRetryIgnore),
             MessageAnswer::kRetry);
    QCOMPARE(title, QString("Crear Sitemap"));
    QVERIFY(abort_default);
    QVERIFY(escape_ignored);
    QVERIFY(close_ignored);
    real.ResetMousePointer();
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }
};

}  // namespace crear

QTEST_MAIN(crear::FormSitemapTest)
#include "form_sitemap_test.moc"

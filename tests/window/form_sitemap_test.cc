#include "window/form_sitemap.h"

#include <signal.h>
#include <sys/resource.h>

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
#include "window/layout.h"

namespace crear {

class FormSitemapTest : public QObject {
  Q_OBJECT

 private:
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
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label1(), txtServidor(), cmdDefecte(), Label2(),
                                         txtDirectori(), cmdCrea(), cmdCarregaXml(), Line1()}) {
      QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    }
    QVERIFY(!Label3()->isVisible());
    QVERIFY(!RichTextBox1()->isVisible());
    QVERIFY(!cmdGravaXml()->isVisible());
    QCOMPARE(form_->windowTitle(), QString("Crear Sitemap"));
    QCOMPARE(form_->frameGeometry().size(), QSize(315, 147));  // 4725 by 2205 twips
    QVERIFY(cmdCarregaXml()->x() >= form_->width());           // out of view, not hidden
    // The designed frame leaves a client area too low for the pane; a thinner one may not.
    const QSize pane = form_->height() * 15 > 2040 ? PaneFor(form_->size()) : QSize(369, 137);
    QCOMPARE(RichTextBox1()->size(), pane);
    QCOMPARE(QApplication::focusWidget(), cmdCrea());
    QCOMPARE(Label2()->text(), QString::fromUtf8("Directori F\xC3\xADsic:"));
  }

  void tabFromTheFolderFieldReachesLoadAndSpaceRunsIt() {
    WriteFile("sitemap.xml", "loaded\r\n");
    ShowAndActivate();
    txtDirectori()->setText(dir_->path());
    txtDirectori()->setFocus();
    QTest::keyClick(txtDirectori(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cmdCarregaXml());
    QTest::keyClick(cmdCarregaXml(), Qt::Key_Space);
    QCOMPARE(Pane(), QString("loaded\n"));
    QVERIFY(!RichTextBox1()->isVisible());  // still compact
  }

  void editingModeFromANormalWindowThenRestored() {
    ShowAndActivate();
    cmdCrea()->click();  // empty fields: the warning, then editing mode all the same
    QCOMPARE(boxes_.boxes.size(), size_t(1));
    QVERIFY(form_->isMaximized());
    QVERIFY(Label3()->isVisible() && RichTextBox1()->isVisible() && cmdGravaXml()->isVisible());
    form_->showNormal();
    QTRY_COMPARE(form_->frameGeometry().size(), QSize(403, 301));  // 6045 by 4515 twips
    QCOMPARE(RichTextBox1()->size(), PaneFor(form_->size()));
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

  void resizeRuleSizesTheHiddenPaneAndLeavesItAtZeroHeight() {
    ShowAndActivate();
    form_->resize(500, 300);
    QVERIFY(!RichTextBox1()->isVisible());
    QCOMPARE(RichTextBox1()->size(), QSize(473, 164));
    form_->resize(600, 136);  // 2040 twips high: no height left, so no change at all
    QCOMPARE(RichTextBox1()->size(), QSize(473, 164));
  }

  void defaultsFillBothFieldsAndNothingElse() {
    txtServidor()->setText("old");
    RichTextBox1()->setPlainText("pane");
    cmdDefecte()->click();
    QCOMPARE(txtServidor()->text(), QString(kDefaultServer));
    QCOMPARE(txtDirectori()->text(), QString("D:\\Treball\\Tavonel\\Web"));
    QCOMPARE(Pane(), QString("pane"));
    QVERIFY(!RichTextBox1()->isVisible() && !form_->isMaximized());
    QVERIFY(boxes_.boxes.empty());
  }

  void createFillsThePaneAfterTheDoneBoxInThePreviousMode() {
    WriteFile("site/index.html", "<p>hi</p>");
    ShowAndActivate();
    txtServidor()->setText("http://www.example.cat");
    txtDirectori()->setText(Path("site"));
    bool maximised_at_box = true;
    boxes_.on_box = [&](const ScriptedBoxes::Box&) { maximised_at_box = form_->isMaximized(); };
    cmdCrea()->click();
    QCOMPARE(boxes_.boxes.size(), size_t(1));
    QCOMPARE(boxes_.boxes[0].text, std::string("Sitemap Fet!"));
    QVERIFY(!maximised_at_box);
    QVERIFY(form_->isMaximized());
    QVERIFY(Pane().startsWith("<?xml version='1.0' encoding='UTF-8'?>\n"));
    QVERIFY(Pane().contains("<loc>http://www.example.cat/index.html</loc>"));
    QVERIFY(Pane().endsWith("</urlset>\n"));
    QCOMPARE(form_->runState().sWebServer, std::string("http://www.example.cat"));
  }

  void createReadsTheSitesSettings() {
    WriteFile("site/index.html", "<p>hi</p>");
    WriteFile("site/crear-sitemap.toml", "protocol = \"0.9\"\npriority = \"none\"\n");
    txtServidor()->setText("http://www.example.cat");
    txtDirectori()->setText(Path("site"));
    cmdCrea()->click();
    QVERIFY(Pane().contains("<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"));
    QVERIFY(!Pane().contains("<priority>"));
    QVERIFY(!Pane().contains("crear-sitemap.toml"));

    // follow_links walks a link to a folder of the site, which is otherwise left out.
    WriteFile("site/docs/d.html", "<p>d</p>");
    // The walk meets the link first (in byte order), and walks the folder there, once.
    QVERIFY(QFile::link(Path("site/docs"), Path("site/a-link")));
    WriteFile("site/crear-sitemap.toml", "follow_links = true\n");
    cmdCrea()->click();
    QVERIFY(Pane().contains("/a-link/d.html</loc>"));
    QVERIFY(!Pane().contains("/docs/d.html</loc>"));
    WriteFile("site/crear-sitemap.toml", "");
    cmdCrea()->click();
    QVERIFY(!Pane().contains("/a-link/"));
    QVERIFY(Pane().contains("/docs/d.html</loc>"));

    // The alternates and images of the pages, as the settings ask, with no control of
    // their own.
    WriteFile("site/crear-sitemap.toml", "protocol = \"0.9\"\nalternates = true\nimages = true\n");
    WriteFile("site/index.html",
              "<html lang=ca><link rel=alternate hreflang=es href=es.html><img src=a.png>");
    WriteFile("site/es.html", "<html lang=es><link rel=alternate hreflang=ca href=index.html>");
    cmdCrea()->click();
    QVERIFY(Pane().contains("xmlns:xhtml='http://www.w3.org/1999/xhtml'"));
    QVERIFY(Pane().contains("<image:image><image:loc>http://www.example.cat/a.png</image:loc>"));
    QVERIFY(Pane().contains(
        "<xhtml:link rel=\"alternate\" hreflang=\"es\" href=\"http://www.example.cat/es.html\"/>"));

    RichTextBox1()->setPlainText("earlier");
    WriteFile("site/crear-sitemap.toml", "protocol = 9\n");
    cmdCrea()->click();  // the prompt answers Abort
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(QString::fromStdString(boxes_.boxes.back().text),
             "Error Inesperado: 22 Generado Por SiteSettings -> " +
                 Path("site/crear-sitemap.toml") + ":1: protocol: must be \"0.84\" or \"0.9\"");
    QCOMPARE(Pane(), QString("earlier"));
  }

  void createThatFailsOrWarnsKeepsThePane() {
    RichTextBox1()->setPlainText("earlier");
    txtServidor()->setText("http://x");
    txtDirectori()->setText(Path("missing"));
    cmdCrea()->click();  // the prompt answers Abort
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(boxes_.pointer_resets, 1);
    QCOMPARE(Pane(), QString("earlier"));
    QVERIFY(form_->isMaximized());
    txtServidor()->clear();
    cmdCrea()->click();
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
    txtDirectori()->setText(dir_->path());
    RichTextBox1()->setPlainText(text);
    cmdGravaXml()->click();
    QByteArray expected = text.toUtf8();
    expected.replace("\n", "\r\n");
    QCOMPARE(ReadFile("sitemap.xml"), expected);
    RichTextBox1()->setPlainText("something else");
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), text);
    QVERIFY(boxes_.boxes.empty());
  }

  void emptyPaneSavesAsOneLineEndAndStaysSo() {
    txtDirectori()->setText(dir_->path() + "/ ");
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    cmdCarregaXml()->click();
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    WriteFile("sitemap.xml", "");
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), QString());
  }

  void loadReadsWindows1252Files() {
    WriteFile("sitemap.xml", "caf\xE9 \x92\x80\r\n");
    txtDirectori()->setText(dir_->path());
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x99\xE2\x82\xAC\n"));
  }

  void loadThatCannotOpenKeepsThePane() {
    RichTextBox1()->setPlainText("kept");
    txtDirectori()->setText(Path("missing"));
    boxes_.answers = {MessageAnswer::kIgnore, MessageAnswer::kIgnore};
    cmdCarregaXml()->click();
    QCOMPARE(boxes_.prompts(), 2);  // the open, then the read of the unopened file
    QVERIFY(QString::fromStdString(boxes_.boxes[0].text).startsWith("Error Inesperado: "));
    QCOMPARE(Pane(), QString("kept"));
    QDir().mkpath(Path("folder/sitemap.xml"));  // a folder where the file should be
    txtDirectori()->setText(Path("folder"));
    cmdCarregaXml()->click();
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
    txtDirectori()->setText(dir_->path());
    RichTextBox1()->setPlainText("before");
    cmdCarregaXml()->click();
    QVERIFY(boxes_.boxes.empty());
    // The pane holds the decoded text, its line ends (CR LF, CR or LF) all as CR LF.
    const std::string decoded =
        DecodeSitemapFile(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            .text;
    QVERIFY(CrLfText(RichTextBox1()->document()->toRawText().toStdString()) == decoded);
    QVERIFY(form_->EditorText() == decoded);
  }

  void saveThatCannotWriteLeavesTheOldFileAsItWas_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("abort") << int(MessageAnswer::kAbort);
    QTest::newRow("ignore") << int(MessageAnswer::kIgnore);
  }
  void saveThatCannotWriteLeavesTheOldFileAsItWas() {
    QFETCH(int, answer);
    WriteFile("sitemap.xml", "old sitemap\r\n");
    txtDirectori()->setText(dir_->path());
    RichTextBox1()->setPlainText(QString(64 * 1024, QChar('x')));
    boxes_.answers = {static_cast<MessageAnswer>(answer)};

    // A full disk, for real: writes past 4 KiB fail with EFBIG.
    {
      const FileSizeLimit full_disk(4096);
      cmdGravaXml()->click();
    }

    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("old sitemap\r\n"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sitemap.xml"});
  }

  void retryAtTheSaveOpenReadsTheFolderFieldAgain() {
    txtDirectori()->setText(Path("missing"));
    RichTextBox1()->setPlainText("text\n");
    boxes_.answers = {MessageAnswer::kRetry};
    boxes_.on_box = [&](const ScriptedBoxes::Box&) { txtDirectori()->setText(dir_->path()); };
    cmdGravaXml()->click();
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("text\r\n"));
  }

  void screenReadersNameEveryFieldAndHearThePromptAsAnAlert() {
    const struct {
      QWidget* control;
      const char* name;
    } fields[] = {{txtServidor(), "Servidor Web:"},
                  {txtDirectori(), "Directori F\u00EDsic:"},
                  {RichTextBox1(), "Sitemap:"}};
    for (const auto& field : fields) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field.control);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromUtf8(field.name));
    }
    // No access key: the captions are as they were.
    QCOMPARE(Label1()->text(), QString("Servidor Web:"));

    static std::vector<QAccessible::Event> events;
    events.clear();
    QAccessible::installUpdateHandler(
        [](QAccessibleEvent* event) { events.push_back(event->type()); });
    QAccessible::setActive(true);
    QtMessageBoxes real;
    QAccessible::Role role = QAccessible::NoRole;
    QString description;
    WithNextBox(
        [&] {
          real.Show(form_.get(), "Error Inesperado: 5 Generado Por x -> y", MessageIcon::kQuestion,
                    MessageButtons::kAbortRetryIgnore);
        },
        [&](MessageDialog* box) {
          QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
          role = accessible->role();
          description = accessible->text(QAccessible::Description);
          box->buttons()[0]->click();
        });
    QAccessible::installUpdateHandler(nullptr);
    QCOMPARE(role, QAccessible::AlertMessage);
    QCOMPARE(description, QString("Error Inesperado: 5 Generado Por x -> y"));
    // The offscreen platform has no accessibility bridge to hear events through; where the
    // platform has one, the alert is among them.
    if (QAccessible::isActive()) {
      QVERIFY(std::find(events.begin(), events.end(), QAccessible::Alert) != events.end());
    }
  }

  void theWindowHasThePackagedIcon() {
    QVERIFY(!form_->windowIcon().isNull());
    QVERIFY(!form_->windowIcon().pixmap(48).isNull());
    QVERIFY(QFile::exists(":/icons/crear-sitemap-48.png"));
  }

  void shortcutsPressTheirButtonsWhenTheyAreThere() {
    WriteFile("site/index.html", "<p>hi</p>");
    ShowAndActivate();
    txtServidor()->setText("http://www.example.cat");
    txtDirectori()->setText(Path("site"));
    // Compact mode: "Grava Xml" is hidden, so Ctrl+S saves nothing.
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!QFile::exists(Path("site/sitemap.xml")));
    QTest::keyClick(form_.get(), Qt::Key_F5);
    QCOMPARE(boxes_.boxes.size(), size_t(1));
    QCOMPARE(boxes_.boxes[0].text, std::string("Sitemap Fet!"));
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(ReadFile("site/sitemap.xml").contains("<loc>http://www.example.cat/index.html</loc>"));
    RichTextBox1()->clear();
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(Pane().contains("index.html"));
  }

  void theFolderFieldOffersAPickerAndCompletesFolderNames() {
    QAction* pick = form_->findChild<QAction*>("pickFolder");
    QVERIFY(pick != nullptr);
    QVERIFY(txtDirectori()->actions().contains(pick));
    QVERIFY(!pick->icon().isNull());
    QCompleter* completer = txtDirectori()->completer();
    QVERIFY(completer != nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(completer->model());
    QVERIFY(model != nullptr);
    QVERIFY(!(model->filter() & QDir::Files));
  }

  void aDroppedFolderOrSitemapFillsTheFieldAndTheSitemapIsLoaded() {
    WriteFile("site/sitemap.xml", "<urlset/>\r\n");
    WriteFile("site/page.html", "x");
    const auto drop = [this](const QString& path) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(path)});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form_.get(), &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form_.get(), &dropped);
      return true;
    };
    QVERIFY(drop(Path("site")));
    QCOMPARE(txtDirectori()->text(), Path("site"));
    QCOMPARE(Pane(), QString());
    txtDirectori()->clear();
    QVERIFY(drop(Path("site/sitemap.xml")));
    QCOMPARE(txtDirectori()->text(), Path("site"));
    QCOMPARE(Pane(), QString("<urlset/>\n"));
    QVERIFY(!drop(Path("site/page.html")));  // neither a folder nor a sitemap
  }

  void aLongCommandShowsTheBusyCursorDropsInputAndLeavesNoCursorBehind() {
    // A service that looks at the window while the run lists the site.
    class Watching final : public FileSystem {
     public:
      Watching(MemoryFileSystem inner, std::function<void()> at_listing)
          : inner_(std::move(inner)), at_listing_(std::move(at_listing)) {}
      std::unique_ptr<Folder> GetFolder(const std::string& path) override {
        at_listing_();
        return inner_.GetFolder(path);
      }
      std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
        return inner_.OpenForReading(path);
      }
      std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) override {
        return inner_.BeginReplacing(path);
      }
      bool Exists(const std::string& path) override { return inner_.Exists(path); }

     private:
      MemoryFileSystem inner_;
      std::function<void()> at_listing_;
    };
    MemoryFileSystem site;
    site.AddFile("/site/a.html");
    std::optional<Qt::CursorShape> at_work;
    form_ = std::make_unique<FormSitemap>(boxes_, [&](const WalkOptions&) {
      return std::make_unique<Watching>(site, [&] {
        if (const QCursor* cursor = QApplication::overrideCursor()) at_work = cursor->shape();
        QTest::mouseClick(cmdDefecte(), Qt::LeftButton);  // dropped: one command at a time
      });
    });
    ShowAndActivate();
    txtServidor()->setText("http://www.example.cat");
    txtDirectori()->setText("/site");
    std::optional<Qt::CursorShape> at_box;
    boxes_.on_box = [&](const ScriptedBoxes::Box&) {
      if (const QCursor* cursor = QApplication::overrideCursor()) at_box = cursor->shape();
    };
    cmdCrea()->click();
    QCOMPARE(at_work, std::optional(Qt::WaitCursor));
    QCOMPARE(at_box, std::optional(Qt::ArrowCursor));  // a box shows the default pointer
    QCOMPARE(txtServidor()->text(), QString("http://www.example.cat"));  // the click was dropped
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(Pane().contains("/a.html</loc>"));
  }

  void tabInThePaneMovesTheFocusAndTypesNothing() {
    form_->HabilitaEdicioSitemap();
    ShowAndActivate();
    RichTextBox1()->setPlainText("<?xml?>");
    RichTextBox1()->setFocus();
    QTest::keyClick(RichTextBox1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cmdGravaXml());
    QTest::keyClick(cmdGravaXml(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), RichTextBox1());
    QTest::keyClick(RichTextBox1(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), txtDirectori());
    QCOMPARE(RichTextBox1()->toPlainText(), QString("<?xml?>"));
  }

  void returnAndEnterPressTheFocusedButton() {
    WriteFile("sitemap.xml", "loaded\r\n");
    ShowAndActivate();
    txtDirectori()->setText(dir_->path());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      RichTextBox1()->setPlainText("before");
      cmdCarregaXml()->setFocus();
      QTest::keyClick(cmdCarregaXml(), key);
      QCOMPARE(Pane(), QString("loaded\n"));
    }
    for (QPushButton* button : {cmdDefecte(), cmdCrea(), cmdCarregaXml(), cmdGravaXml()}) {
      QVERIFY(!button->isDefault() && !button->autoDefault());
    }
  }

  void captionsFitTheirDesignedButtons() {
    // Run at scale factors 1 and 2 (QT_SCALE_FACTOR), as ctest does.
    ShowAndActivate();
    VerifyCaptionsFit();
    QCOMPARE(cmdCarregaXml()->size(), QSize(73, 25));  // 1095 by 375 twips
  }

  void captionsFitAtLargerFontsAndTheDesignsFontChangesNoPixel_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("9 pt, the design's") << 9.0;
    QTest::newRow("11 pt") << 11.0;
    QTest::newRow("14 pt") << 14.0;
    QTest::newRow("20 pt") << 20.0;
  }
  void captionsFitAtLargerFontsAndTheDesignsFontChangesNoPixel() {
    QFETCH(double, points);
    const QFont saved = QApplication::font();
    QFont font = saved;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    form_ = std::make_unique<FormSitemap>(boxes_, RealFileSystemFactory());
    QApplication::setFont(saved);
    ShowAndActivate();
    VerifyCaptionsFit();
    // The labels show their whole captions too.
    for (QLabel* label : {Label1(), Label2()}) {
      QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
      QVERIFY(label->fontMetrics().height() <= label->height() + 2);
    }
    const double scale = LayoutScaleFor(font);
    if (points == 9.0) {
      QCOMPARE(scale, 1.0);
      QCOMPARE(cmdCarregaXml()->geometry(), TwipsRect(4680, 600, 1095, 375));
      QCOMPARE(txtServidor()->geometry(), TwipsRect(240, 360, 2535, 375));
    } else {
      QVERIFY(scale > 1.0);
      QCOMPARE(cmdCarregaXml()->geometry(), ScaledTwipsRect(scale, 4680, 600, 1095, 375));
    }
  }

  void loadThenSaveWithoutAnEditGivesBackTheBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("UTF-8 but for one byte")
        << QByteArray("caf\xC3\xA9 \xFF\r\n") << QByteArray("caf\xC3\xA9 \xFF\r\n");
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF<?xml?>\r\n") << QByteArray("\xEF\xBB\xBF<?xml?>\r\n");
    QTest::newRow("separators and a noncharacter") << QByteArray(
                                                          "a\xE2\x80\xA8"
                                                          "b\xE2\x80\xA9"
                                                          "c\xEF\xB7\x90\r\n")
                                                   << QByteArray(
                                                          "a\xE2\x80\xA8"
                                                          "b\xE2\x80\xA9"
                                                          "c\xEF\xB7\x90\r\n");
    QTest::newRow("lone line ends, none at the end")
        << QByteArray("a\rb\nc") << QByteArray("a\r\nb\r\nc\r\n");
  }
  void loadThenSaveWithoutAnEditGivesBackTheBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    WriteFile("sitemap.xml", bytes);
    txtDirectori()->setText(dir_->path());
    cmdCarregaXml()->click();
    cmdGravaXml()->click();
    QVERIFY(boxes_.boxes.empty());
    QCOMPARE(ReadFile("sitemap.xml"), saved);
  }

  void editedWindows1252TextIsSavedInWindows1252WithReferencesForTheRest() {
    WriteFile("sitemap.xml", "caf\xE9\r\n");
    txtDirectori()->setText(dir_->path());
    cmdCarregaXml()->click();
    RichTextBox1()->moveCursor(QTextCursor::End);
    RichTextBox1()->insertPlainText(QString::fromUtf8("\xE2\x82\xAC\n"));
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("caf\xE9\r\n\x80\r\n"));
    // Not in the code page: the file stays Windows-1252, the arrow a character reference.
    RichTextBox1()->insertPlainText(QString::fromUtf8("\xE2\x86\x92\n"));
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("caf\xE9\r\n\x80\r\n&#x2192;\r\n"));
  }

  // The load and save steps against faults of the file system, without real disk limits.
  void loadAndSaveFailuresFollowTheAnswers_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("file");  // sitemap.xml afterwards
    QTest::addColumn<QString>("pane");     // the pane afterwards
    QTest::addColumn<int>("prompts");
    using Call = MemoryFileSystem::Call;
    const auto row = [](const char* name, Call call, MessageAnswer answer, const char* file,
                        const char* pane, int prompts) {
      QTest::newRow(name) << int(call) << int(answer) << QByteArray(file) << QString(pane)
                          << prompts;
    };
    row("save open, retry", Call::kReplace, MessageAnswer::kRetry, "new\r\n", "new", 1);
    row("save open, abort", Call::kReplace, MessageAnswer::kAbort, "old\r\n", "new", 1);
    row("save write, retry", Call::kWrite, MessageAnswer::kRetry, "new\r\n", "new", 1);
    row("save write, ignore", Call::kWrite, MessageAnswer::kIgnore, "old\r\n", "new", 1);
    row("save commit, retry", Call::kCommit, MessageAnswer::kRetry, "new\r\n", "new", 1);
    row("save commit, abort", Call::kCommit, MessageAnswer::kAbort, "old\r\n", "new", 1);
    row("load open, retry", Call::kOpen, MessageAnswer::kRetry, "old\r\n", "old", 1);
    row("load read, retry", Call::kRead, MessageAnswer::kRetry, "old\r\n", "old", 1);
    row("load read, ignore", Call::kRead, MessageAnswer::kIgnore, "old\r\n", "new", 1);
    row("load read, abort", Call::kRead, MessageAnswer::kAbort, "old\r\n", "new", 1);
  }
  void loadAndSaveFailuresFollowTheAnswers() {
    QFETCH(int, call);
    QFETCH(int, answer);
    QFETCH(QByteArray, file);
    QFETCH(QString, pane);
    QFETCH(int, prompts);
    MemoryFileSystem fs;
    fs.AddFile("/site/sitemap.xml", "old\r\n");
    FormSitemap form(boxes_, fs.Factory());
    form.findChild<QLineEdit*>("txtDirectori")->setText("/site");
    form.findChild<QPlainTextEdit*>("RichTextBox1")->setPlainText("new");
    const auto fault = static_cast<MemoryFileSystem::Call>(call);
    fs.FailNext(fault, "/site/sitemap.xml", 1, {EFBIG, "FileSystem", "File too large: x"});
    boxes_.answers = {static_cast<MessageAnswer>(answer)};
    const bool save = fault == MemoryFileSystem::Call::kReplace ||
                      fault == MemoryFileSystem::Call::kWrite ||
                      fault == MemoryFileSystem::Call::kCommit;
    form.findChild<QPushButton*>(save ? "cmdGravaXml" : "cmdCarregaXml")->click();
    QCOMPARE(boxes_.prompts(), prompts);
    QCOMPARE(boxes_.boxes[0].text,
             std::string("Error Inesperado: 27 Generado Por FileSystem -> File too large: x"));
    QCOMPARE(QByteArray::fromStdString(*fs.Content("/site/sitemap.xml")), file);
    QCOMPARE(form.findChild<QPlainTextEdit*>("RichTextBox1")->toPlainText(),
             pane == "old" ? QString("old\n") : pane);
  }

  void aFullDiskNamesItsReasonAndThePath() {
    WriteFile("sitemap.xml", "old sitemap\r\n");
    txtDirectori()->setText(dir_->path());
    RichTextBox1()->setPlainText(QString(64 * 1024, QChar('x')));
    {
      const FileSizeLimit full_disk(4096);
      cmdGravaXml()->click();
    }
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(
        QString::fromStdString(boxes_.boxes[0].text),
        "Error Inesperado: 27 Generado Por FileSystem -> File too large: " + Path("sitemap.xml"));
  }
};

}  // namespace crear

QTEST_MAIN(crear::FormSitemapTest)
#include "form_sitemap_test.moc"

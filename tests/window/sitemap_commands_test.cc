// Tests of window/sitemap_commands.cc: the four commands and the sitemap file they load and save,
// through the window that runs them.
#include <signal.h>
#include <sys/resource.h>

#include "tests/support/form_fixture.h"

namespace crear {

// Each test works the window through its real controls: it fills the fields, clicks a button, then
// reads the pane, the files under dir_ and the boxes that ScriptedBoxes recorded. A slot ending in
// _data supplies the rows for the slot of the same name. loadAndSaveFailuresFollowTheAnswers()
// builds a window of its own, over a MemoryFileSystem.
class SitemapCommandsTest : public QObject, public FormFixture {
  Q_OBJECT

 private slots:
  // Qt Test calls init() before and cleanup() after each test slot, and again for each data row,
  // so a row does not follow on from the one before it.
  void init() { Init(); }
  void cleanup() { Reset(); }

  void defaultsFillBothFieldsAndNothingElse() {
    // The server text must be overwritten and the pane text must survive, so both start with
    // values that the defaults do not contain.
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
    // Starts as true, so that the check below also fails if no box ever calls back.
    bool maximised_at_box = true;
    // Runs while the done box is up, when the window must still be in its earlier mode; it is
    // maximised only once the box has been answered.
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
    // The settings file lies in the folder being walked, and must not be listed as one of its
    // pages.
    QVERIFY(!Pane().contains("crear-sitemap.toml"));

    // follow_links walks a link to a folder of the site, which is otherwise left out.
    WriteFile("site/docs/d.html", "<p>d</p>");
    // The walk meets the link first (in byte order), and walks the folder there, once.
    QVERIFY(QFile::link(Path("site/docs"), Path("site/a-link")));
    WriteFile("site/crear-sitemap.toml", "follow_links = true\n");
    cmdCrea()->click();
    QVERIFY(Pane().contains("/a-link/d.html</loc>"));
    QVERIFY(!Pane().contains("/docs/d.html</loc>"));
    // An empty settings file is accepted and means the defaults: the link is skipped, and the page
    // is listed under its real folder again.
    WriteFile("site/crear-sitemap.toml", "");
    cmdCrea()->click();
    QVERIFY(!Pane().contains("/a-link/"));
    QVERIFY(Pane().contains("/docs/d.html</loc>"));

    // The alternates and images of the pages, as the settings ask, with no control of
    // their own.
    WriteFile("site/crear-sitemap.toml", "protocol = \"0.9\"\nalternates = true\nimages = true\n");
    // The two pages name each other as alternates by relative addresses, which must come out
    // joined to the server text, as must the image's.
    WriteFile("site/index.html",
              "<html lang=ca><link rel=alternate hreflang=es href=es.html><img src=a.png>");
    WriteFile("site/es.html", "<html lang=es><link rel=alternate hreflang=ca href=index.html>");
    cmdCrea()->click();
    QVERIFY(Pane().contains("xmlns:xhtml='http://www.w3.org/1999/xhtml'"));
    QVERIFY(Pane().contains("<image:image><image:loc>http://www.example.cat/a.png</image:loc>"));
    QVERIFY(Pane().contains(
        "<xhtml:link rel=\"alternate\" hreflang=\"es\" href=\"http://www.example.cat/es.html\"/>"));

    RichTextBox1()->setPlainText("earlier");
    // The setting takes a quoted string, so a bare number fails, with the pane left as it was. The
    // creates above have put their own done boxes in the list, so the error is looked up with
    // back(), while prompts() is still 1.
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
    // Abort resets the pointer while the command is still busy. BusyWindow allows for it: its
    // destructor restores the cursor only if an override cursor is still set.
    QCOMPARE(boxes_.pointer_resets, 1);
    QCOMPARE(Pane(), QString("earlier"));
    // The window leaves compact mode even though nothing was created.
    QVERIFY(form_->isMaximized());
    // An empty server field brings a warning that names both fields, and the pane is kept again.
    txtServidor()->clear();
    cmdCrea()->click();
    QCOMPARE(boxes_.boxes.back().text,
             std::string("Heu de proporcionar el directori local i el servidor web!"));
    QCOMPARE(Pane(), QString("earlier"));
  }

  // Every row ends with a line end, because a save adds one to text that lacks it and the pane
  // would then come back longer. In the last row the two closing line ends must not shrink to one.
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
    // setPlainText() changes the document and so clears placed_text_: this save is made from the
    // document, not from a text held since a load.
    RichTextBox1()->setPlainText(text);
    cmdGravaXml()->click();
    // The pane parts its lines with LF and the file with CR LF, so "a,b\n" is expected as
    // "a,b\r\n".
    QByteArray expected = text.toUtf8();
    expected.replace("\n", "\r\n");
    QCOMPARE(ReadFile("sitemap.xml"), expected);
    RichTextBox1()->setPlainText("something else");
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), text);
    QVERIFY(boxes_.boxes.empty());
  }

  void emptyPaneSavesAsOneLineEndAndStaysSo() {
    // The trailing slash and blank must both be absorbed when the path is joined, so that the file
    // is still sitemap.xml in dir_.
    txtDirectori()->setText(dir_->path() + "/ ");
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    // The text read back is already one line end, so a second save must write it unchanged and not
    // add another.
    cmdCarregaXml()->click();
    cmdGravaXml()->click();
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("\r\n"));
    WriteFile("sitemap.xml", "");
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), QString());
  }

  void loadReadsWindows1252Files() {
    // 0xE9 opens a three-byte UTF-8 sequence, but a blank follows it, so the file is not UTF-8.
    // Read as Windows-1252, 0xE9 is an e with an acute accent, 0x92 a right single quote and 0x80
    // the euro sign.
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
    // On POSIX systems a folder can be opened for reading and fails only when it is read, so this
    // can fail at another step than the missing path above.
    QDir().mkpath(Path("folder/sitemap.xml"));  // a folder where the file should be
    txtDirectori()->setText(Path("folder"));
    cmdCarregaXml()->click();
    QCOMPARE(Pane(), QString("kept"));
  }

  void loadTakesHugeAndBinaryFilesWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray line = "<url><loc>http://www.example.cat/section/page.html</loc></url>\r\n";
    // The line is 64 bytes, so this is 1,638,400 whole lines. PlaceText() cuts such a text at the
    // first line end past 1 MiB, which makes pieces of 1,048,640 bytes until the last; no cut may
    // lose or double a line.
    QTest::newRow("100 MB") << line.repeated(100 * 1024 * 1024 / line.size());
    // Decodes to "a\r\nb\r\nc\r\n\r\n\r\nd": the CR LF pair counts as one line end, and each of
    // the two CRs after it as one of its own.
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r\n\r\rd");
    QByteArray binary(1024 * 1024, '\0');
    quint32 seed = 1;
    // A fixed seed gives the same bytes on every run. The product wraps at 32 bits, and the top
    // byte is taken because the low bits of such a generator repeat quickly. The first step gives
    // 1015568748, whose top byte is 60.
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
    // After a load EditorText() returns placed_text_, so the next check alone would not notice
    // damage in the pane. This one reads the document itself.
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
      // The block confines the limit object to the click; the checks below come after its
      // destruction.
      const FileSizeLimit full_disk(4096);
      cmdGravaXml()->click();
    }

    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("old sitemap\r\n"));
    // Hidden files are listed too, so a partly written file left beside the old one would fail
    // here.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sitemap.xml"});
  }

  void retryAtTheSaveOpenReadsTheFolderFieldAgain() {
    txtDirectori()->setText(Path("missing"));
    RichTextBox1()->setPlainText("text\n");
    boxes_.answers = {MessageAnswer::kRetry};
    // The folder is corrected while the prompt is up. A retry that kept the path it had built
    // before would fail again and prompt a second time.
    boxes_.on_box = [&](const ScriptedBoxes::Box&) { txtDirectori()->setText(dir_->path()); };
    cmdGravaXml()->click();
    QCOMPARE(boxes_.prompts(), 1);
    QCOMPARE(ReadFile("sitemap.xml"), QByteArray("text\r\n"));
  }

  // With no edit between load and save, EditorText() returns placed_text_, so characters that the
  // pane's document would alter still reach the file. Only the line ends may differ.
  void loadThenSaveWithoutAnEditGivesBackTheBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    // One 0xFF makes the whole file Windows-1252, so 0xC3 0xA9 loads as two characters. Saving in
    // that same encoding restores both bytes; UTF-8 would write four.
    QTest::newRow("UTF-8 but for one byte")
        << QByteArray("caf\xC3\xA9 \xFF\r\n") << QByteArray("caf\xC3\xA9 \xFF\r\n");
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF<?xml?>\r\n") << QByteArray("\xEF\xBB\xBF<?xml?>\r\n");
    // U+2028, U+2029 and U+FDD0. The literals are split because a hex escape takes every hex digit
    // after it: "\xA8b" would be read as one escape.
    QTest::newRow("separators and a noncharacter") << QByteArray(
                                                          "a\xE2\x80\xA8"
                                                          "b\xE2\x80\xA9"
                                                          "c\xEF\xB7\x90\r\n")
                                                   << QByteArray(
                                                          "a\xE2\x80\xA8"
                                                          "b\xE2\x80\xA9"
                                                          "c\xEF\xB7\x90\r\n");
    // The one row where the bytes change: each lone CR or LF becomes CR LF, and the missing last
    // line end is added.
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
    // The insertion clears placed_text_ but leaves encoding_ as the load set it, so the new text
    // is written in Windows-1252, the euro sign as 0x80.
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
    // The fault strikes once, so a retry succeeds and one prompt is all that is seen.
    row("save open, retry", Call::kReplace, MessageAnswer::kRetry, "new\r\n", "new", 1);
    row("save open, abort", Call::kReplace, MessageAnswer::kAbort, "old\r\n", "new", 1);
    row("save write, retry", Call::kWrite, MessageAnswer::kRetry, "new\r\n", "new", 1);
    // Ignoring a failed write must not put a partial file in place of the old one.
    row("save write, ignore", Call::kWrite, MessageAnswer::kIgnore, "old\r\n", "new", 1);
    row("save commit, retry", Call::kCommit, MessageAnswer::kRetry, "new\r\n", "new", 1);
    row("save commit, abort", Call::kCommit, MessageAnswer::kAbort, "old\r\n", "new", 1);
    row("load open, retry", Call::kOpen, MessageAnswer::kRetry, "old\r\n", "old", 1);
    row("load read, retry", Call::kRead, MessageAnswer::kRetry, "old\r\n", "old", 1);
    // A read that failed supplies no text, so the pane keeps "new" whether the answer is Ignore or
    // Abort.
    row("load read, ignore", Call::kRead, MessageAnswer::kIgnore, "old\r\n", "new", 1);
    row("load read, abort", Call::kRead, MessageAnswer::kAbort, "old\r\n", "new", 1);
  }

  void loadAndSaveFailuresFollowTheAnswers() {
    QFETCH(int, call);
    QFETCH(int, answer);
    QFETCH(QByteArray, file);
    QFETCH(QString, pane);
    QFETCH(int, prompts);
    // Declared before the form, so that it is destroyed after the form that works on it.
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
    // This window is never shown and "Grava Xml" starts hidden, but click() asks only that the
    // button is enabled.
    form.findChild<QPushButton*>(save ? "cmdGravaXml" : "cmdCarregaXml")->click();
    QCOMPARE(boxes_.prompts(), prompts);
    QCOMPARE(boxes_.boxes[0].text,
             std::string("Error Inesperado: 27 Generado Por FileSystem -> File too large: x"));
    QCOMPARE(QByteArray::fromStdString(*fs.Content("/site/sitemap.xml")), file);
    // A loaded pane ends with the file's line end, while the "new" set above has none.
    QCOMPARE(form.findChild<QPlainTextEdit*>("RichTextBox1")->toPlainText(),
             pane == "old" ? QString("old\n") : pane);
  }

  // The message must name sitemap.xml itself, whatever file was being written when the limit was
  // met. 27 is EFBIG on Linux.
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

// Supplies main() with the QApplication that widgets need. The .moc is included after it because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(crear::SitemapCommandsTest)
#include "sitemap_commands_test.moc"

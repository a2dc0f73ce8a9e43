/*
 * Drives the window as its operator would, through fields, buttons, keys and drops, then checks
 * the controls, the pane and the files on disk. The fixture's Init and Reset run around every
 * test; the tests share its form_, its boxes_ and a folder that the Path, WriteFile and ReadFile
 * helpers work in. Tests of focus, visibility or outer size first call ShowAndActivate, as these
 * settle only on a shown window. Sizes are written in pixels and derived from the design's twips
 * at 15 to the pixel, so 4725 twips are 315 pixels.
 */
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
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "engine/history/content_dates.h"
#include "engine/pages/content_digest.h"
#include "engine/pages/page_head.h"
#include "engine/protocol/w3c_date.h"
#include "platform/real_file_system.h"
#include "platform/sitemap_file.h"
#include "tests/support/form_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/next_box.h"
#include "tests/support/scripted_boxes.h"
#include "tests/support/test_files.h"
#include "window/layout.h"

namespace crear {

// Qt Test finds the tests as private slots and runs them in the order declared. QObject has to
// stay the first base, because moc requires it.
class FormSitemapTest : public QObject, public FormFixture {
  Q_OBJECT

 private slots:
  // Called by Qt Test before each test, and before each data row of a test that has rows.
  void init() { Init(); }
  void cleanup() { Reset(); }

  // The page's digest is recorded beforehand with an old date. A run that finds the same digest
  // must report that date, not one taken from the file just written.
  void createDatesByContentFromTheDatesKeptAndWritesNone() {
    const std::string page = "<html><head><title>A</title></head><body><main>Text</main></body>";
    WriteFile("site/a.html", QByteArray::fromStdString(page));
    WriteFile("site/crear-sitemap.toml", "lastmod = \"content\"\n");
    // Builds a dates file holding one record. The digest comes from the engine's own page reader,
    // so it matches what the run computes for the same bytes; only the date varies between calls.
    const auto kept = [&page](const char* date) {
      std::string text = DatesFirstLine(kContentDigestRules);
      AppendDatesLine(text, "http://www.example.cat/a.html",
                      ContentRecord{*ReadPage(page, PageReads{.digest = true}).digest,
                                    *ParseW3cDateTime(date), false, 0, 0});
      return QByteArray::fromStdString(text + DatesLastLine(1));
    };
    // Beside the site's own sitemap.xml, as a command-line run keeps it.
    WriteFile("site/sitemap.xml.dates", kept("2020-02-03T04:05:06Z"));
    txtServidor()->setText("http://www.example.cat");
    txtDirectori()->setText(Path("site"));
    // Taken before the first run, hidden files included, so that a file left behind by either run
    // shows up in the comparison at the end.
    const QStringList before = QDir(Path("site")).entryList(QDir::Files | QDir::Hidden);
    cmdCrea()->click();
    QVERIFY2(Pane().contains("<loc>http://www.example.cat/a.html</loc><lastmod>"
                             "2020-02-03T04:05:06Z</lastmod>"),
             qPrintable(Pane()));
    // Where the settings say, instead.
    WriteFile("site/kept/dates", kept("2021-02-03T04:05:06Z"));
    // Both dates files now exist, one saying 2020 and the other 2021. Finding 2021 in the pane
    // therefore proves that the configured path wins over the one beside sitemap.xml.
    WriteFile("site/crear-sitemap.toml", "lastmod = \"content\"\ndates_file = \"kept/dates\"\n");
    cmdCrea()->click();
    QVERIFY2(Pane().contains("<lastmod>2021-02-03T04:05:06Z</lastmod>"), qPrintable(Pane()));
    // The kept folder was added after the first listing, but QDir::Files leaves folders out, so it
    // does not disturb the comparison.
    QCOMPARE(QDir(Path("site")).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(ReadFile("site/sitemap.xml.dates"), kept("2020-02-03T04:05:06Z"));
  }

  // Compact mode is what the constructor leaves: the pane, its label and the save button hidden,
  // and the focus set on cmdCrea.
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
    // The button starts at 4680 twips, pixel 312, while the client area is 315 pixels less the
    // frame. isVisible() is still true for a widget beyond its parent's edge.
    QVERIFY(cmdCarregaXml()->x() >= form_->width());           // out of view, not hidden
    // The designed frame leaves a client area too low for the pane; a thinner one may not.
    const QSize pane = form_->height() * 15 > 2040 ? PaneFor(form_->size()) : QSize(369, 137);
    // 369 by 137 is the 5535 by 2055 twips the pane is created with. It keeps that size when the
    // client is 2040 twips high or less, since the resize rule then gives no size.
    QCOMPARE(RichTextBox1()->size(), pane);
    QCOMPARE(QApplication::focusWidget(), cmdCrea());
    // And it is seen to have it: the style draws the focus frame before any key.
    QStyleOptionButton option;
    // initFrom copies the window's keyboard-focus attribute into the option. The form's event
    // filter sets that attribute at the first FocusIn one of its buttons receives.
    option.initFrom(cmdCrea());
    QVERIFY(option.state & QStyle::State_HasFocus);
    QVERIFY(option.state & QStyle::State_KeyboardFocusChange);
    QCOMPARE(Label2()->text(), QString::fromUtf8("Directori F\xC3\xADsic:"));
  }

  // The focus order runs from the folder field to the pane, "Grava Xml" and then "Carrega Xml". In
  // compact mode the middle two are hidden, so one Tab passes over them.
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
    // HabilitaEdicioSitemap sets the normal size before it maximises, so restoring the window
    // brings that size out. The change may arrive later from the window system, hence the retrying
    // comparison.
    form_->showNormal();
    QTRY_COMPARE(form_->frameGeometry().size(), QSize(403, 301));  // 6045 by 4515 twips
    QCOMPARE(RichTextBox1()->size(), PaneFor(form_->size()));
  }

  // When the window is already maximised, HabilitaEdicioSitemap skips SetOuterSize. Restoring it
  // then gives back the compact size, not the 403 by 301 of editing mode.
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
    // The client is 7500 by 4500 twips. Less 400 across and 2040 down, the pane gets 7100 by 2460,
    // which is 473.3 by 164 pixels, rounded to 473 by 164.
    QCOMPARE(RichTextBox1()->size(), QSize(473, 164));
    form_->resize(600, 136);  // 2040 twips high: no height left, so no change at all
    QCOMPARE(RichTextBox1()->size(), QSize(473, 164));
  }

  // The names come from the labels: each is set as the buddy of its control, and Qt offers a
  // buddy's text as the accessible name.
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

    // Static because the update handler is a plain function pointer, so its lambda can capture
    // nothing. It outlives the test and is therefore cleared first.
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
          // The findings are copied out and compared after the box has closed. A comparison
          // failing in here would return before the click and leave the box waiting for an answer.
          QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
          role = accessible->role();
          description = accessible->text(QAccessible::Description);
          box->buttons()[0]->click();
        });
    // Removed before the comparisons, since a failing one returns at once and would leave the
    // handler installed for later tests.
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
    // The window may be showing the desktop theme's icon, so the built-in image is looked up by
    // its own resource path.
    QVERIFY(QFile::exists(":/icons/crear-sitemap-48.png"));
  }

  // Each shortcut clicks its button only if the button is visible within the window and enabled,
  // so the same Ctrl+S does nothing in compact mode and saves once the run has opened editing
  // mode.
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
    // Emptied so that the text found after Ctrl+O can only have come from the saved file.
    RichTextBox1()->clear();
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(Pane().contains("index.html"));
  }

  // Compares the manual's source with the live window in both directions: a shortcut missing from
  // the page fails, and so does a documented key that no shortcut has.
  void theManualPageNamesEveryShortcutThePickerAndTheDrop() {
    QFile page(CREAR_SITEMAP_WINDOW_MANUAL);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The keys of the Keyboard section: its tagged paragraphs.
    const qsizetype from = text.indexOf(".SS Keyboard"), to = text.indexOf("\n.S", from + 1);
    QVERIFY(from >= 0);
    QStringList tagged;
    const QStringList lines = text.mid(from, to - from).split('\n');
    // Starts at 1 because each line is judged with the one before it: a ".B " line directly after
    // ".TP" is a key, and mid(3) cuts off the ".B ".
    for (qsizetype i = 1; i < lines.size(); ++i) {
      if (lines[i - 1] == ".TP" && lines[i].startsWith(".B ")) tagged << lines[i].mid(3);
    }
    QStringList keys;
    for (const QShortcut* shortcut : form_->findChildren<QShortcut*>()) {
      keys << shortcut->key().toString(QKeySequence::PortableText);
    }
    // The page's order and the order of the form's children need not agree, so both lists are
    // sorted.
    tagged.sort();
    keys.sort();
    QCOMPARE(tagged, keys);
    QVERIFY(form_->findChild<QAction*>("pickFolder") != nullptr);
    QVERIFY(text.contains("folder picker"));
    QVERIFY(form_->acceptDrops());
    QVERIFY(text.contains("A folder dropped on the window"));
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
    // Without QDir::Files the model lists folders alone, so file names are never offered as
    // completions.
    QVERIFY(!(model->filter() & QDir::Files));
  }

  void aDroppedFolderOrSitemapFillsTheFieldAndTheSitemapIsLoaded() {
    WriteFile("site/sitemap.xml", "<urlset/>\r\n");
    WriteFile("site/page.html", "x");
    // Plays the platform's part: the drop is sent only if the window accepted the drag. Returns
    // whether it did. sendEvent delivers at once, so the data can live on the stack.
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
    // The dropped folder does hold a sitemap.xml, yet only its path is taken; loading needs the
    // file itself to be dropped.
    QCOMPARE(Pane(), QString());
    txtDirectori()->clear();
    QVERIFY(drop(Path("site/sitemap.xml")));
    QCOMPARE(txtDirectori()->text(), Path("site"));
    QCOMPARE(Pane(), QString("<urlset/>\n"));
    QVERIFY(!drop(Path("site/page.html")));  // neither a folder nor a sitemap
  }

  void tabInThePaneMovesTheFocusAndTypesNothing() {
    // Editing mode comes first, because a hidden pane or save button could not take the focus.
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
      // Reset for each key, so that the second round cannot pass on the text loaded by the first.
      RichTextBox1()->setPlainText("before");
      cmdCarregaXml()->setFocus();
      QTest::keyClick(cmdCarregaXml(), key);
      QCOMPARE(Pane(), QString("loaded\n"));
    }
    // With no button default or auto-default, it is the form's event filter that turns Return and
    // Enter into a click, not Qt's default-button handling.
    for (QPushButton* button : {cmdDefecte(), cmdCrea(), cmdCarregaXml(), cmdGravaXml()}) {
      QVERIFY(!button->isDefault() && !button->autoDefault());
    }
  }

  void captionsFitTheirDesignedButtons() {
    // Run at scale factors 1 and 2 (QT_SCALE_FACTOR), as ctest does.
    ShowAndActivate();
    VerifyCaptionsFit();
    // A caption that is too wide gets tighter letter spacing; the button itself keeps its designed
    // size.
    QCOMPARE(cmdCarregaXml()->size(), QSize(73, 25));  // 1095 by 375 twips
  }

  // Qt Test runs the test of the same name once for each row, and QFETCH reads that row's value.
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
    // The form works out its scale from its font in the constructor, so the font has to be set
    // before that. It is put back right after, before a failing check could return and leave it to
    // later tests.
    QApplication::setFont(font);
    form_ = std::make_unique<FormSitemap>(boxes_, RealFileSystemFactory());
    QApplication::setFont(saved);
    ShowAndActivate();
    VerifyCaptionsFit();
    // The labels show their whole captions too.
    for (QLabel* label : {Label1(), Label2()}) {
      QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
      // The labels are 255 twips high, 17 pixels at scale 1; a line of text up to two pixels
      // taller is let through.
      QVERIFY(label->fontMetrics().height() <= label->height() + 2);
    }
    const double scale = LayoutScaleFor(font);
    // The design's own font must leave every coordinate unscaled, so the plain TwipsRect is
    // expected. For larger fonts the expected rectangle uses the scale worked out from the same
    // font.
    if (points == 9.0) {
      QCOMPARE(scale, 1.0);
      QCOMPARE(cmdCarregaXml()->geometry(), TwipsRect(4680, 600, 1095, 375));
      QCOMPARE(txtServidor()->geometry(), TwipsRect(240, 360, 2535, 375));
    } else {
      QVERIFY(scale > 1.0);
      QCOMPARE(cmdCarregaXml()->geometry(), ScaledTwipsRect(scale, 4680, 600, 1095, 375));
    }
  }
};

}  // namespace crear

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not a header.
QTEST_MAIN(crear::FormSitemapTest)
#include "form_sitemap_test.moc"

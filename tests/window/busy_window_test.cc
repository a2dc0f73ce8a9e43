// Tests of window/busy_window.cc: the window held busy while a command runs, through the window
// that runs them.
#include <signal.h>
#include <sys/resource.h>

#include "tests/support/form_fixture.h"

namespace crear {

class BusyWindowTest : public QObject, public FormFixture {
  Q_OBJECT

 private slots:
  void init() { Init(); }
  void cleanup() { Reset(); }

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
};

}  // namespace crear

QTEST_MAIN(crear::BusyWindowTest)
#include "busy_window_test.moc"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "platform/real_file_system.h"
#include "platform/threads.h"
#include "window/form_sitemap.h"
#include "window/message_boxes.h"

namespace {

constexpr char kUsage[] =
    "Usage: crear-sitemap [Qt options]\n"
    "Opens the window that builds the sitemap.xml of a static web site; for scripts, see\n"
    "crear-sitemap-cli --help.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Before the toolkit, which needs a display: these answer without one.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("crear-sitemap %s\n", CREAR_SITEMAP_VERSION);
      return 0;
    }
  }
  crear::FitThreadsToAddressLimit();
  QApplication app(argc, argv);
  // What the toolkit did not take as its own options is no argument of the window's.
  if (argc > 1) {
    std::fprintf(stderr, "crear-sitemap: unknown argument '%s' (try --help)\n", argv[1]);
    return 2;
  }
  QApplication::setApplicationName(crear::kApplicationTitle);
  // Docks and task switchers match the window to its desktop entry by this name.
  QGuiApplication::setDesktopFileName("crear-sitemap");
  QApplication::setWindowIcon(crear::ApplicationIcon());
  // Qt's own translations of its standard buttons, for the system's language; the
  // program's Catalan and Spanish texts are its own.
  QTranslator qt_buttons;
  if (qt_buttons.load(QLocale::system(), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_buttons);
  }
  crear::QtMessageBoxes boxes;
  crear::FormSitemap form(boxes, crear::RealFileSystemFactory());
  form.show();
  return app.exec();
}

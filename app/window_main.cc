#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/real_file_system.h"
#include "window/form_sitemap.h"
#include "window/message_boxes.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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

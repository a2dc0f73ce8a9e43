#include <QApplication>

#include "platform/real_file_system.h"
#include "window/form_sitemap.h"
#include "window/message_boxes.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(crear::kApplicationTitle);
  crear::QtMessageBoxes boxes;
  crear::FormSitemap form(boxes, crear::RealFileSystemFactory());
  form.show();
  return app.exec();
}

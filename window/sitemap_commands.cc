// The four commands of FormSitemap, and the sitemap file they load and save.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <cerrno>
#include <memory>

#include "engine/failure_prompt.h"
#include "platform/failure.h"
#include "window/form_sitemap.h"
#include "window/sitemap_file.h"

namespace crear {
namespace {

constexpr char kSource[] = "SitemapFile";

[[noreturn]] void ThrowFileError(const QFileDevice& file, const QString& path) {
  throw Failure(static_cast<std::int32_t>(file.error()), kSource,
                (file.errorString() + ": " + path).toStdString());
}

[[noreturn]] void ThrowNoFile(const char* what) {
  throw Failure(kErrNothingToWorkOn, kSource, what);
}

}  // namespace

void FormSitemap::cmdCrea_Click() {
  engine_.CrearSiteMap();
  HabilitaEdicioSitemap();
}

void FormSitemap::cmdDefecte_Click() {
  txtServidor->setText(kDefaultServer);
  txtDirectori->setText(kDefaultDirectory);
}

void FormSitemap::cmdCarregaXml_Click() {
  std::string loaded;
  bool read = false;
  QString path;
  std::unique_ptr<QFile> file;
  // The pane is replaced only with text actually read, so a failed or skipped open or
  // read leaves it as it was.
  RunGuardedSteps(*this, 1, 6, [&](int step) {
    switch (step) {
      case 1:
        loaded.clear();
        break;
      case 2:
        path = QString::fromStdString(BuildCorrectPath(DirectoryText(), kSitemapFileName));
        break;
      case 3: {
        // Opening a named pipe would wait for a writer that never comes.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
          throw Failure(EISDIR, kSource, ("Not a regular file: " + path).toStdString());
        }
        auto opened = std::make_unique<QFile>(path);
        if (!opened->open(QIODevice::ReadOnly)) ThrowFileError(*opened, path);
        file = std::move(opened);
        break;
      }
      case 4: {
        if (!file) ThrowNoFile("The sitemap file is not open");
        file->seek(0);
        const QByteArray bytes = file->readAll();
        if (file->error() != QFileDevice::NoError) ThrowFileError(*file, path);
        loaded = SitemapFileText(std::string_view(bytes.constData(), bytes.size()));
        read = true;
        break;
      }
      case 5:
        file.reset();
        break;
      case 6:
        if (read) SetEditorText(loaded);
        break;
    }
    return step + 1;
  });
}

void FormSitemap::cmdGravaXml_Click() {
  QString path;
  std::unique_ptr<QSaveFile> file;
  bool write_tried = false;
  bool written = false;
  bool replace_failed = false;
  // The text goes to a temporary file beside sitemap.xml, which replaces it only once the
  // whole text is written and flushed; otherwise the old file stays as it was.
  auto open = [&] {
    auto opened = std::make_unique<QSaveFile>(path);
    if (!opened->open(QIODevice::WriteOnly)) ThrowFileError(*opened, path);
    file = std::move(opened);
  };
  auto write = [&] {
    const std::string bytes = SitemapFileBytes(EditorText());
    const auto size = static_cast<qint64>(bytes.size());
    if (file->write(bytes.data(), size) != size || !file->flush()) ThrowFileError(*file, path);
    written = true;
  };
  RunGuardedSteps(*this, 1, 3, [&](int step) {
    switch (step) {
      case 1:
        path = QString::fromStdString(BuildCorrectPath(DirectoryText(), kSitemapFileName));
        open();
        break;
      case 2: {
        if (!file) ThrowNoFile("The sitemap file is not open");
        if (write_tried) open();  // a retry writes everything again, to a fresh file
        write_tried = true;
        write();
        break;
      }
      case 3:
        // A failed replacement discards the temporary file, so a retry writes it again.
        if (replace_failed) {
          open();
          write();
          replace_failed = false;
        }
        if (file && written && !file->commit()) {
          file.reset();
          replace_failed = true;
          throw Failure(static_cast<std::int32_t>(QFileDevice::WriteError), kSource,
                        ("Could not replace " + path).toStdString());
        }
        file.reset();
        break;
    }
    return step + 1;
  });
}

}  // namespace crear

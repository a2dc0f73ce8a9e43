// The four commands of FormSitemap, and the sitemap file they load and save.
#include <QLineEdit>
#include <memory>

#include "engine/run/failure_prompt.h"
#include "platform/failure.h"
#include "window/form_sitemap.h"

namespace crear {
namespace {

constexpr char kSource[] = "SitemapFile";

constexpr char kNotOpen[] = "The sitemap file is not open";

// The steps of the load and the save, numbered as their Retry and Ignore are described.
enum class LoadStep { kClear = 1, kPath, kOpen, kRead, kClose, kSetEditorText };
enum class SaveStep { kOpen = 1, kWrite, kCommit };

}  // namespace

void FormSitemap::cmdCrea_Click() {
  WhileBusy([this] { engine_.CrearSiteMap(); });
  HabilitaEdicioSitemap();
}

void FormSitemap::cmdDefecte_Click() {
  txtServidor->setText(kDefaultServer);
  txtDirectori->setText(kDefaultDirectory);
}

void FormSitemap::cmdCarregaXml_Click() {
  WhileBusy([this] { LoadSitemapFile(); });
}

void FormSitemap::cmdGravaXml_Click() {
  WhileBusy([this] { SaveSitemapFile(); });
}

void FormSitemap::LoadSitemapFile() {
  std::optional<DecodedText> loaded;
  std::string path;
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<ReadableFile> file;
  // The pane is replaced only with text actually read, so a failed or skipped open or
  // read leaves it as it was.
  RunGuardedSteps<LoadStep>(*this, LoadStep::kClear, LoadStep::kSetEditorText, [&](LoadStep step) {
    switch (step) {
      case LoadStep::kClear:
        loaded.reset();
        break;
      case LoadStep::kPath:
        path = BuildCorrectPath(DirectoryText(), kSitemapFileName);
        break;
      case LoadStep::kOpen:
        // Never opens a named pipe, which would wait for a writer that never comes.
        if (!fs) fs = factory_(WalkOptions{});
        file = fs->OpenForReading(path);
        break;
      case LoadStep::kRead:
        loaded = DecodeSitemapFile(Need(file, kSource, kNotOpen).ReadAll());
        break;
      case LoadStep::kClose:
        file.reset();
        break;
      case LoadStep::kSetEditorText:
        if (loaded) PlaceText(std::move(loaded->text), loaded->encoding);
        break;
    }
    return static_cast<LoadStep>(static_cast<int>(step) + 1);
  });
}

void FormSitemap::SaveSitemapFile() {
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<FileReplacement> file;
  // The text goes to a temporary file beside sitemap.xml, which takes its place only once
  // the whole text is written and flushed; otherwise the old file stays as it was.
  RunGuardedSteps<SaveStep>(*this, SaveStep::kOpen, SaveStep::kCommit, [&](SaveStep step) {
    switch (step) {
      case SaveStep::kOpen:
        // The path is worked out here, so that a Retry reads the folder field again.
        if (!fs) fs = factory_(WalkOptions{});
        file = fs->BeginReplacing(BuildCorrectPath(DirectoryText(), kSitemapFileName));
        break;
      case SaveStep::kWrite:
        // The text placed by a load, when unedited, is written without a copy of its own.
        if (placed_text_) {
          Need(file, kSource, kNotOpen).Write(EncodeSitemapFile(*placed_text_, encoding_));
        } else {
          Need(file, kSource, kNotOpen).Write(EncodeSitemapFile(EditorText(), encoding_));
        }
        break;
      case SaveStep::kCommit:
        // After an ignored write there is nothing whole to put in the old file's place.
        if (file && file->Written()) file->Commit();
        file.reset();
        break;
    }
    return static_cast<SaveStep>(static_cast<int>(step) + 1);
  });
}

}  // namespace crear

#include "engine/sitemap_engine.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/failure_prompt.h"
#include "engine/filters.h"
#include "engine/url_entry.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {
namespace {

// Our file-system service reports dates in UTC already, so no shift is needed.
constexpr int kUtcOffset = 0;

constexpr int kFirstGuardedStep = 3;
constexpr int kLastGuardedStep = 22;

// A step that needs what an ignored step did not produce fails in turn.
template <typename T>
T& Need(const std::unique_ptr<T>& object, const char* what) {
  if (!object) throw Failure(91, "CrearSiteMap", std::string("No ") + what + " to work on");
  return *object;
}

}  // namespace

// The working values of one run, released when the run ends, whichever way.
struct SitemapEngine::Run {
  std::string server;
  std::string directory;
  std::unique_ptr<FileSystem> service;
  std::unique_ptr<Folder> root;
  std::unique_ptr<std::vector<std::unique_ptr<Item>>> files;
  std::optional<std::size_t> current;  // set once the enumeration of `files` began
  std::string entry;
};

SitemapEngine::SitemapEngine(Operator& op, FileSystemFactory factory)
    : op_(op), factory_(std::move(factory)) {}

void SitemapEngine::CrearSiteMap() {
  Run run;
  run.directory = op_.DirectoryText();
  run.server = op_.ServerText();
  if (run.directory.empty() || run.server.empty()) {
    op_.ShowMessage(kEmptyFieldWarning, MessageIcon::kExclamation, MessageButtons::kOk);
    return;
  }
  stats_ = RunStats{};
  RunGuardedSteps(op_, kFirstGuardedStep, kLastGuardedStep,
                  [&](int step) { return RunStep(run, step); });
}

// Performs one numbered step of the run and returns the number of the next one.
int SitemapEngine::RunStep(Run& run, int step) {
  switch (step) {
    case 3:
      state_.sWebServer = run.server;
      break;
    case 4:
      state_.sLocalDir = run.directory;
      break;
    case 5:
      state_.iUtcOffset = kUtcOffset;
      break;
    case 6:
      run.service = factory_();
      Need(run.service, "file-system service");
      break;
    case 7:
      state_.sSitemap.clear();
      break;
    case 8:
      AppendLine("<?xml version='1.0' encoding='UTF-8'?>");
      break;
    case 9:
      AppendLine(std::string("<!-- generator='") + kGeneratorUrl + "'-->");
      break;
    case 10:
      AppendLine(std::string("<urlset xmlns='") + kSitemapNamespace + "'>");
      break;
    case 11:
      run.root = Need(run.service, "file-system service").GetFolder(state_.sLocalDir);
      break;
    case 12:
      run.files = std::make_unique<std::vector<std::unique_ptr<Item>>>(
          Need(run.root, "root folder").Files());
      ++stats_.folders;
      break;
    case 13:
      Need(run.files, "file collection");
      run.current = 0;
      return run.files->empty() ? 18 : 14;
    case 14: {
      if (!run.files || !run.current || *run.current >= run.files->size()) {
        throw Failure(91, "CrearSiteMap", "No current file");
      }
      const Item& file = *(*run.files)[*run.current];
      run.entry = Offer(Need(run.service, "file-system service"), file);
      break;
    }
    case 15:
      return IsBlank(run.entry) ? 17 : 16;
    case 16:
      AppendEntry(run.entry);
      break;
    case 17:
      if (!run.files || !run.current) throw Failure(91, "CrearSiteMap", "No file enumeration");
      ++*run.current;
      return *run.current < run.files->size() ? 14 : 18;
    case 18:
      ShowSubFolders(Need(run.service, "file-system service"), Need(run.root, "root folder"));
      break;
    case 19:
      AppendLine("</urlset>");
      break;
    case 20:
      op_.SetEditorText(state_.sSitemap);
      break;
    case 21:
      op_.ShowMessage(kSitemapDone, MessageIcon::kInformation, MessageButtons::kOk);
      break;
    case 22:
      run.service.reset();
      break;
  }
  return step + 1;
}

void SitemapEngine::ShowSubFolders(FileSystem& fs, Folder& objFolder) {
  // The recursion is kept on an explicit stack, one level per folder, so that a tree
  // thousands of levels deep cannot overflow the call stack.
  struct Level {
    std::vector<std::unique_ptr<Folder>> subfolders;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back(Level{objFolder.SubFolders()});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    // Taken out of the list, so that its listing is freed once it has been walked.
    const std::unique_ptr<Folder> subfolder = std::move(level.subfolders[level.next++]);
    if (!FolderPermission(subfolder->Path())) {
      ++stats_.folders_refused;
      continue;
    }
    OfferItem(fs, *subfolder);
    for (const std::unique_ptr<Item>& file : subfolder->Files()) OfferItem(fs, *file);
    ++stats_.folders;
    stack.push_back(Level{subfolder->SubFolders()});  // `level` is not used past here
  }
}

std::string SitemapEngine::Offer(FileSystem& fs, const Item& item) {
  std::string entry = GetFileLink(state_, fs, item.Path(), item.DateLastModified(), item.Size());
  ++stats_.items;
  if (IsBlank(entry)) ++stats_.items_refused;
  if (progress_) progress_(stats_);
  return entry;
}

void SitemapEngine::OfferItem(FileSystem& fs, const Item& item) {
  const std::string entry = Offer(fs, item);
  if (!IsBlank(entry)) AppendEntry(entry);
}

void SitemapEngine::AppendEntry(const std::string& entry) {
  AppendLine(entry);
  ++stats_.entries;
}

void SitemapEngine::AppendLine(const std::string& sLine) {
  std::string& text = state_.sSitemap;
  const std::size_t needed = text.size() + sLine.size() + 2;
  // Grow first, so that a failure to grow leaves the text unchanged.
  if (needed > text.capacity()) text.reserve(std::max(needed, 2 * text.capacity()));
  text.append(sLine).append("\r\n");
}

}  // namespace crear

// The file-system service on the real disk (POSIX).
//
// A folder reads its directory once, on the first call to Files or SubFolders, and keeps
// no descriptor open between calls, so a deep walk does not run out of descriptors.
// Dates are the items' modification times in UTC, to the whole second.
//
// Distinct folders may be listed, and files opened, from several threads at once: the
// engine's walk room reads ahead so, each thread holding one descriptor at a time.
//
// Links to files are listed as the files they lead to. Links to folders are neither listed
// nor walked unless Options::follow_links says so; then each physical folder is walked at
// most once per service (at the first place the walk claims it), and never one whose real
// path lies outside the root folder's.
#pragma once

#include <memory>
#include <optional>

#include "platform/file_system.h"

namespace crear {

class RealFileSystem final : public FileSystem {
 public:
  // Whether links to folders are followed.
  using Options = WalkOptions;

  RealFileSystem() : RealFileSystem(Options{}) {}
  explicit RealFileSystem(Options options);
  ~RealFileSystem() override;

  std::unique_ptr<Folder> GetFolder(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  // Holds the lock on the file's folder (OutputLock) until the replacement is done.
  std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) override;
  std::optional<std::string> RealPath(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::optional<std::string> PathBelowRoot(const std::string& path) override;
  bool AllowsConcurrentReads() const override { return true; }
  void StartWalk() override;

  struct Walk;

 private:
  std::shared_ptr<Walk> walk_;
};

// The first `most` bytes (or fewer: the whole file) of the regular file at `path`, opened
// without following a link and never blocking; none where no regular file stands there or
// it cannot be read. For a file that a run may write over only where it is its own.
std::optional<std::string> FirstBytesOfFileAt(const std::string& path, std::size_t most);

// The factory the programs hand to the engine: a new service, with its own walk, per run,
// made with the options of the run.
FileSystemFactory RealFileSystemFactory();

}  // namespace crear

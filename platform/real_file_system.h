// The file-system service on the real disk (POSIX).
//
// A folder reads its directory once, on the first call to Files or SubFolders, and keeps
// no descriptor open between calls, so a deep walk does not run out of descriptors.
// Dates are the items' modification times in UTC, to the whole second.
//
// With more than one job, the listings of a folder's subfolders are read on a pool of
// threads as soon as the folder's own listing is taken, newest first, so that a
// depth-first walk rarely waits; a listing that failed there fails when it is taken, with
// the same ErrorInfo. Only a bounded number of listings wait to be taken, and each thread
// holds one descriptor at a time.
//
// Links to files are listed as the files they lead to. Links to folders are neither listed
// nor walked unless Options::follow_links says so; then each physical folder is walked at
// most once per service (at the first place the walk claims it), and never one whose real
// path lies outside the root folder's.
#pragma once

#include <memory>

#include "platform/file_system.h"

namespace crear {

class RealFileSystem final : public FileSystem {
 public:
  // Links followed, threads that read ahead, and what they read.
  using Options = WalkOptions;

  RealFileSystem() : RealFileSystem(Options{}) {}
  explicit RealFileSystem(Options options);
  ~RealFileSystem() override;

  std::unique_ptr<Folder> GetFolder(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) override;
  bool Exists(const std::string& path) override;
  void StartWalk() override;
  std::optional<std::any> TakeDigest(const std::string& path) override;

  struct Walk;

 private:
  std::shared_ptr<Walk> walk_;
};

// The factory the programs hand to the engine: a new service, with its own walk, per run,
// made with the options of the run.
FileSystemFactory RealFileSystemFactory();

}  // namespace crear

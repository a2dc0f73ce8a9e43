// A file-system service over a tree held in memory, for tests.
//
// It records what the code opened and read, and can be told to fail any call on a given
// path a given number of times, so that a test can drive every Retry and Ignore of a run.
// Copies share one tree, log and set of faults.
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace crear {
namespace memory_internal {
struct Tree;
}

class MemoryFileSystem final : public FileSystem {
 public:
  enum class Call {
    kCreate,
    kGetFolder,
    kFiles,
    kSubFolders,
    kPath,
    kDate,
    kOpen,
    kRead,
    kReplace,  // BeginReplacing
    kWrite,    // FileReplacement::Write
    kCommit,   // FileReplacement::Commit
  };

  MemoryFileSystem();

  // Add an item at an absolute path, with any missing folders above it.
  void AddFolder(const std::string& path, DateTime date = {});
  void AddFile(const std::string& path, std::string content = {}, DateTime date = {});
  // A named pipe or device: never listed, and opening it fails.
  void AddSpecial(const std::string& path);
  void Remove(const std::string& path);

  // The next `times` calls of `call` for `path` fail with `info`; an empty one stands for
  // EIO with the description "injected failure: PATH" (kCreate ignores the path). The path is the
  // folder's for kGetFolder, kFiles and kSubFolders, the item's for kPath and kDate, the
  // file's for kOpen, kRead, kReplace, kWrite and kCommit.
  void FailNext(Call call, const std::string& path, int times = 1, ErrorInfo info = {});

  // Lets a walk read this tree from several threads (the walk room's read-ahead); faults
  // are then met by whichever thread reads first. Off by default, so that a test's faults
  // meet the walk itself.
  void AllowConcurrentReads(bool allow);
  bool AllowsConcurrentReads() const override;

  // Makes services that share this tree; a kCreate fault makes creation fail.
  FileSystemFactory Factory() const;

  // One line for each open ("open PATH"), read ("read PATH") and commit ("commit PATH"),
  // in order.
  const std::vector<std::string>& log() const;
  // The content of the file at `path`; none for a missing file or a folder.
  std::optional<std::string> Content(const std::string& path) const;

  std::unique_ptr<Folder> GetFolder(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
  std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) override;
  bool Exists(const std::string& path) override;

 private:
  std::shared_ptr<memory_internal::Tree> state_;
};

}  // namespace crear

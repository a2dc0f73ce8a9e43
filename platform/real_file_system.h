// The file-system service on the real disk (POSIX).
//
// A folder reads its directory once, on the first call to Files or SubFolders, and keeps
// no descriptor open between calls, so a deep walk does not run out of descriptors.
// Dates are the items' modification times in UTC, to the whole second.
#pragma once

#include "platform/file_system.h"

namespace crear {

class RealFileSystem final : public FileSystem {
 public:
  std::unique_ptr<Folder> GetFolder(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override;
};

// The factory the programs hand to the engine.
FileSystemFactory RealFileSystemFactory();

}  // namespace crear

// Writing a whole file so that readers see either the old content or the new, never a part.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace crear {

// Starts replacing the file at `path` on the real disk (see FileSystem::BeginReplacing).
//  - A missing file or a regular file is replaced: a temporary file in the same folder is
//    written, flushed to disk and renamed over it. An existing file keeps its permissions
//    and, where the process may set them, its owner and group; a new one gets 0666 less
//    the umask.
//  - A symbolic link is followed, and the file it leads to is replaced the same way.
//  - Anything else (a device, a named pipe) is opened here and written to directly.
// Every failure throws Failure naming the path and the reason.
std::unique_ptr<FileReplacement> BeginReplacingFile(const std::string& path);

// The whole replacement at once: begin, write `bytes`, commit. On failure `path` is left
// as it was, and no temporary file remains.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Call once at the start of a program that writes with these. SIGINT, SIGTERM and SIGHUP
// then remove a temporary file being written before the process ends as the signal says;
// SIGXFSZ is ignored, so that writing past the file-size limit fails with EFBIG instead of
// ending the process.
void RemoveTemporaryFileOnSignals();

}  // namespace crear

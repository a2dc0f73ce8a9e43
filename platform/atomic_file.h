// Writing a whole file so that readers see either the old content or the new, never a part.
#pragma once

#include <string>
#include <string_view>

namespace crear {

// Writes `bytes` as the whole content of the file at `path`.
//  - A missing file or a regular file is replaced: a temporary file in the same folder is
//    written, flushed to disk and renamed over it. An existing file keeps its permissions
//    and, where the process may set them, its owner and group; a new one gets 0666 less
//    the umask.
//  - A symbolic link is followed, and the file it leads to is replaced the same way.
//  - Anything else (a device, a named pipe) is written to directly, never replaced.
// Throws Failure naming the path and the reason; a file being replaced is then left as it
// was, and no temporary file remains.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Call once at the start of a program that writes with ReplaceFile. SIGINT, SIGTERM and
// SIGHUP then remove a temporary file being written before the process ends as the signal
// says; SIGXFSZ is ignored, so that writing past the file-size limit fails with EFBIG
// instead of ending the process.
void RemoveTemporaryFileOnSignals();

}  // namespace crear

// Writing a whole file so that readers see either the old content or the new, never a part.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
//  - With AtPath::kReplaceWhatIsThere nothing at `path` is followed: whatever stands there
//    but a folder (a link, a named pipe) is replaced by the new regular file, in its folder.
enum class AtPath { kFollowLinks, kReplaceWhatIsThere };
std::unique_ptr<FileReplacement> BeginReplacingFile(const std::string& path,
                                                    AtPath at = AtPath::kFollowLinks);

// Whether `path`, links followed, is a device or named pipe, which a replacement writes in
// place (there is no folder beside it to stage files in).
bool IsDeviceOrPipe(const std::string& path);

// Where a replacement of `path` (AtPath::kFollowLinks) writes: the file that `path` names
// once every link is followed, its folder's path made absolute without links or dot
// segments; the file itself need not exist. Throws Failure where a link cannot be read.
std::string ResolvedPath(const std::string& path);
// `path` with its folder's links and dot segments resolved and its own name kept, whatever
// stands there; none where the folder is not there.
std::optional<std::string> InRealFolder(const std::string& path);

// One file of a set that changes together.
struct FileToWrite {
  std::string path;
  std::string_view bytes;
  AtPath at = AtPath::kFollowLinks;
  // When set, makes the bytes instead, when the file's turn to be written comes: so that
  // a big set need not lie in memory whole (only a device's are kept until its rename).
  std::function<std::string()> make = {};
};

// Replaces the files of a set together: each is written to a temporary file beside it and
// flushed to disk; only once all of them are, the devices and named pipes among them are
// written, then the rest renamed into place in the order given, with SIGINT, SIGTERM,
// SIGHUP and SIGPIPE held until the last rename. A failure before the renames (a device's
// write among them) leaves every file as it was and no temporary file behind; throws
// Failure. Only a
// failure of a rename itself (rare: a folder put in the way) or a power cut during the
// renames leaves the first files new and the rest old.
void ReplaceFiles(const std::vector<FileToWrite>& files);

// A set of files that changes together like ReplaceFiles's, each written piece by piece
// as its bytes are made, so that no file of the set need lie in memory whole. Used from
// one thread.
//  - Each file is a temporary beside it until Commit, except a device or named pipe, whose
//    bytes are held in memory and written at Commit (there is nothing to stage beside it).
//  - Destroyed before Commit, it leaves every file as it was and no temporary behind.
class FileSetWriter final {
 public:
  FileSetWriter();
  ~FileSetWriter();
  FileSetWriter(const FileSetWriter&) = delete;
  FileSetWriter& operator=(const FileSetWriter&) = delete;

  // Starts the set's next file; the earlier ones can still be appended to. Returns its
  // number, from 0. Throws Failure as BeginReplacingFile does.
  std::size_t Add(const std::string& path, AtPath at);
  // Appends `bytes` to file `file`. Throws Failure naming the path (a full disk: ENOSPC,
  // past the size limit: EFBIG).
  void Append(std::size_t file, std::string_view bytes);
  // Flushes file `file` to disk and closes it: nothing more is appended to it.
  void Finish(std::size_t file);
  // Finishes the files not finished yet, then renames every one into place in the order
  // added, as ReplaceFiles does. Throws Failure; before the renames, every file is left as
  // it was.
  void Commit();

 private:
  struct Files;
  std::unique_ptr<Files> files_;
};

// The whole replacement at once: begin, write `bytes`, commit. On failure `path` is left
// as it was, and no temporary file remains.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Writes the whole of `bytes` to the open descriptor `fd`, again after an interrupted
// call. False when a write fails (errno says why) or writes nothing.
bool WriteAll(int fd, std::string_view bytes);

// Call once at the start of a program, before anything is opened. A descriptor 0, 1 or 2
// that is closed would be taken by the first file opened, and what is meant for standard
// output written into it: each gets /dev/null, and is remembered as closed. A replacement
// of a path that names one of them (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or a link to
// those) then throws Failure (EBADF), since what is written there would be lost. False
// where /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();
// Whether descriptor `fd` (0, 1 or 2) was closed when OpenClosedStandardDescriptors ran.
bool ClosedAtStart(int fd);

// Call once at the start of a program that writes with these. SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (a reader gone away) then remove the temporary files being written before the
// process ends as the signal says;
// SIGXFSZ is ignored, so that writing past the file-size limit fails with EFBIG instead of
// ending the process.
void RemoveTemporaryFileOnSignals();

}  // namespace crear

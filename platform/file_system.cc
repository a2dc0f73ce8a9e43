/*
 * Splits, joins and compares paths as plain text without touching the disk, and opens a file
 * through the given service so that absence becomes null.
 */
#include "platform/file_system.h"

#include <cerrno>

#include "platform/failure.h"

namespace crear {

std::unique_ptr<ReadableFile> OpenIfPresent(FileSystem& fs, const std::string& path) {
  try {
    return fs.OpenForReading(path);
  } catch (const Failure& failure) {
    if (failure.info().Number != ENOENT) throw;
    // A link to nothing is something the user put there and meant to be read.
    if (fs.Exists(path)) {
      throw Failure(ENOENT, failure.info().Source, "A link that leads nowhere: " + path);
    }
    return nullptr;
  }
}

bool IsInsideFolder(std::string_view path, std::string_view root) {
  // The size test guards the index; the "/" test keeps "/site2" out of "/site". Root "/" already
  // ends in its slash.
  return path.starts_with(root) &&
         (path.size() == root.size() || root == "/" || path[root.size()] == '/');
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/b" the slash is at 0, where substr would give "".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// For a bare name npos + 1 wraps to 0, giving "".
std::string FolderPrefixOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder still gets a slash: "" and "x" give "/x".
std::string JoinPath(const std::string& folder, const std::string& name) {
  // Sized once: a path is made for every item listed.
  const bool slash = folder.empty() || folder.back() != '/';
  std::string path;
  path.reserve(folder.size() + (slash ? 1 : 0) + name.size());
  path += folder;
  if (slash) path += '/';
  path += name;
  return path;
}

std::string WithoutTrailingSlashes(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  // Nothing but slashes, or nothing at all: "///" gives "/", "" stays "".
  if (end == std::string::npos) return path.empty() ? path : "/";
  return path.substr(0, end + 1);
}

}  // namespace crear

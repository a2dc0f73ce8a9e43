// The file-system service: what the sitemap run needs of the disk, behind one small
// interface so that tests can swap in a tree held in memory that fails on request.
//
// Every operation that touches the disk reports a failure by throwing Failure, whose
// ErrorInfo names the path and the reason. Where AllowsConcurrentReads says so, distinct
// folders may be listed, and files opened, from several threads at once (the walk room
// reads ahead so); the rest of a walk (GetFolder, ClaimForWalk, StartWalk) belongs to
// one thread. Folders list their content sorted by name in
// byte order, so two runs over the same tree give the same result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace crear {

// A file or folder as its folder listed it.
class Item {
 public:
  virtual ~Item() = default;

  // The full path: the folder's Path, "/", the name; it lives as long as the item.
  virtual const std::string& Path() const = 0;
  // The last modification time, in UTC. Fails for a time outside the years 1 to 9999.
  virtual DateTime DateLastModified() const = 0;
  // A file's size in bytes as it was listed, when the service knows it without another
  // look at the disk; none for folders.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }
};

class Folder : public Item {
 public:
  // The regular files directly in this folder (a link to a file is taken for the file).
  // Named pipes, sockets, devices and links that lead nowhere are not listed. A link that
  // cannot be followed for another reason (a loop) is listed as an item whose
  // DateLastModified fails. Fails when the folder cannot be read or an entry in it cannot
  // be examined.
  virtual std::vector<std::unique_ptr<Item>> Files() = 0;
  // The folders directly in this folder; links to folders only where the service was told
  // to follow them. Fails as Files does.
  virtual std::vector<std::unique_ptr<Folder>> SubFolders() = 0;
  // Called by a walk before it enters this folder. False when the walk must leave it out
  // because it already entered the same physical folder elsewhere (through a followed
  // link), so that a walk always ends and never lists a folder twice.
  virtual bool ClaimForWalk() { return true; }
  // For a folder reached through a followed link: where the link leads, as a path below
  // the site's root folder ("/.git" for a link to the root's .git); none for any other.
  virtual std::optional<std::string> LinkedPath() const { return std::nullopt; }
  // The names of the links to folders outside the site that SubFolders left out, once it
  // has been called.
  virtual std::vector<std::string> LinksLeftOut() const { return {}; }
  // The names of the links in this folder that lead nowhere (neither listed nor walked),
  // sorted, once Files or SubFolders has been called.
  virtual std::vector<std::string> LinksToNothing() const { return {}; }
  // Drops what the folder keeps of its listing for Files and SubFolders, whose next call
  // lists it again; what LinksLeftOut and LinksToNothing say is kept. For a walk that
  // lists on other threads, so that the memory is freed on the thread that made it.
  virtual void DropListing() {}
};

// The first bytes of a file, as read at one time.
struct FirstBytes {
  std::string bytes;         // as many as were asked for, or the whole file
  std::uint64_t length = 0;  // the file's size when they were read
  bool whole = false;        // `bytes` is the whole file
};

// A file opened for reading; closed when destroyed.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  // The file's size in bytes, as it was when opened.
  virtual std::uint64_t Length() const = 0;
  // Reads from the start until the end of the file or `max_bytes`, whichever comes first.
  virtual std::string ReadUpTo(std::size_t max_bytes) = 0;
  // Reads the whole file from the start, however large it has grown since it was opened.
  virtual std::string ReadAll() = 0;
  // Hands the whole file from the start to `take` in pieces, so that no large file is held
  // whole; fails as ReadAll does.
  virtual void ReadPieces(const std::function<void(std::string_view)>& take) { take(ReadAll()); }
};

// A file being written whole, to take the place of what its path names only once the new
// content is complete. Destroyed without Commit, it leaves the old file as it was and no
// temporary file behind.
class FileReplacement {
 public:
  virtual ~FileReplacement() = default;

  // Writes `bytes` as the whole new content; a further call starts again from nothing.
  virtual void Write(std::string_view bytes) = 0;
  // Whether the last Write wrote all its bytes, so that there is something to commit.
  virtual bool Written() const = 0;
  // Flushes the new content to disk and puts it in place of the old one at once. After a
  // failure it may be called again.
  virtual void Commit() = 0;
};

// What a walk's service is made with, whole, before the walk starts.
struct WalkOptions {
  // Whether links to folders are walked (each physical folder once, never one outside the
  // root). Default: no.
  bool follow_links = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The folder at `path`; its Path is `path` without trailing slashes ("/" stays "/").
  // Fails when there is no such folder or it cannot be read.
  virtual std::unique_ptr<Folder> GetFolder(const std::string& path) = 0;
  // Opens a regular file. Fails for a missing file, a folder, or anything that is not a
  // regular file; never blocks (a named pipe is refused, not opened).
  virtual std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) = 0;
  // Starts writing the file at `path` anew. A symbolic link is followed; a regular file
  // keeps its permissions and, where the process may, its owner and group; a device or
  // named pipe is written to directly. Fails when the folder is missing or refuses it.
  virtual std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) = 0;
  // Whether distinct folders may be listed, and files opened, from several threads at
  // once; a service that says no is walked on one thread, whatever the plan.
  virtual bool AllowsConcurrentReads() const { return false; }
  // Whether anything stands at `path`, a link that leads nowhere included. Never fails:
  // where it cannot tell, false.
  virtual bool Exists(const std::string& path) = 0;
  // Where the item at `path` really lies, every link resolved, as a path below the walk's
  // root folder ("/real/x.html" for "ROOT/alias/x.html"); none where it lies outside the
  // root, or the service cannot tell. Never fails.
  virtual std::optional<std::string> PathBelowRoot(const std::string& /*path*/) {
    return std::nullopt;
  }
  // `path` with every link resolved, made absolute; none where it is not there, or the
  // service has no links (as a tree held in memory). Never fails.
  virtual std::optional<std::string> RealPath(const std::string& /*path*/) { return std::nullopt; }
  // Called as a walk starts (again) from the root: no folder but the root counts as
  // entered any more, so that a walk begun anew after a failure enters them again.
  virtual void StartWalk() {}
};

// Creates the service of a run, made for the walk that `options` describe (a service
// with no links or threads of its own may ignore them); may fail.
using FileSystemFactory = std::function<std::unique_ptr<FileSystem>(const WalkOptions&)>;

// Opens the file at `path` through `fs`, or gives null when nothing stands there; every
// other failure passes to the caller, a link that leads nowhere among them (ENOENT).
std::unique_ptr<ReadableFile> OpenIfPresent(FileSystem& fs, const std::string& path);

// Whether the path `path` is `root` or lies below it; both as realpath gives them (absolute,
// no links, no dot segments).
bool IsInsideFolder(std::string_view path, std::string_view root);

// Joins a folder's Path and a name with one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder that `path` lies in, as a path to open: "a/b" gives "a", "/b" gives "/", "b"
// gives ".".
std::string FolderOfPath(const std::string& path);
// `path` up to and with its last "/" ("" for a bare name): what a name beside it is joined
// to.
std::string FolderPrefixOf(const std::string& path);
// The last name of `path`: "a/b.html" gives "b.html", "b" gives "b".
std::string BaseName(const std::string& path);

// `path` without its trailing slashes; "/" (or a path made only of slashes) stays "/".
std::string WithoutTrailingSlashes(const std::string& path);

}  // namespace crear

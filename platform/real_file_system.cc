#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/output_lock.h"
#include "platform/unique_fd.h"

namespace crear {

namespace {

struct Entry {
  std::string name;
  struct stat st;
  bool link;
  int failure = 0;  // a link that could not be followed (a loop, say): its errno
};

}  // namespace

// What one service knows across the folders of its walk.
struct RealFileSystem::Walk {
  Options options;
  std::string root_real_path;                 // set by GetFolder when following links
  std::set<std::pair<dev_t, ino_t>> claimed;  // the physical folders entered so far
  std::pair<dev_t, ino_t> root{};             // the root folder's, set by GetFolder
};

namespace {

DateTime UtcDate(std::time_t seconds, const std::string& path) {
  const std::optional<DateTime> date = UtcDateTime(seconds);
  if (!date || !IsSitemapYear(date->year)) {
    throw Failure(EOVERFLOW, "FileSystem",
                  "Modification time out of range (years 1 to 9999): " + path);
  }
  return *date;
}

// Whether a failed look at a link's target means only that it leads nowhere.
bool LeadsNowhere(int error) { return error == ENOENT || error == ENOTDIR; }

// Regular files and folders, sorted by name, and the names of the links that lead nowhere.
// A link that cannot be followed for another reason (a loop) is listed as a file that
// fails when examined, so that only it is lost to the failure. Fails as Folder::Files says.
std::vector<Entry> ReadEntries(const std::string& path, bool follow_links,
                               std::vector<std::string>* links_to_nothing) {
  const UniqueDir dir(opendir(path.c_str()));
  if (dir.get() == nullptr) ThrowSystemError(errno, path);
  std::vector<Entry> entries;
  // Room for a folder of the usual size at once, rather than grown five times over.
  entries.reserve(32);
  const int dir_fd = dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) ThrowSystemError(errno, path);
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Entry e{d->d_name, {}, false};
    // An entry that cannot be examined fails the listing: leaving it out would publish
    // a sitemap that silently lacks it. One that vanished since it was listed is gone.
    if (fstatat(dir_fd, d->d_name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      ThrowSystemError(errno, JoinPath(path, e.name));
    }
    if (S_ISLNK(e.st.st_mode)) {
      e.link = true;
      if (fstatat(dir_fd, d->d_name, &e.st, 0) != 0) {
        if (LeadsNowhere(errno)) {
          links_to_nothing->push_back(std::move(e.name));
          continue;
        }
        e.failure = errno;
        e.st = {};
        e.st.st_mode = S_IFREG;
        entries.push_back(std::move(e));
        continue;
      }
      if (S_ISDIR(e.st.st_mode) && !follow_links) continue;
    }
    if (S_ISREG(e.st.st_mode) || S_ISDIR(e.st.st_mode)) entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::sort(links_to_nothing->begin(), links_to_nothing->end());
  return entries;
}

// Opens a regular file for reading, never blocking. Fails as FileSystem::OpenForReading.
UniqueFd OpenRegularFile(const std::string& path, struct stat& st) {
  // Non-blocking, so that a named pipe put in place of a page cannot stall the run.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) ThrowSystemError(errno, path);
  if (fstat(fd.get(), &st) != 0) ThrowSystemError(errno, path);
  if (!S_ISREG(st.st_mode)) ThrowSystemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  return fd;
}

// Reads from the start of `fd`, a file of `length` bytes when opened, until its end or
// `max_bytes`.
std::string ReadPrefix(int fd, std::uint64_t length, std::size_t max_bytes,
                       const std::string& path) {
  // Sized for the file as opened, one byte more to see whether it has grown since: a
  // large limit costs nothing for a small file.
  std::string data;
  data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, length + 1)));
  std::size_t got = 0;
  while (got < max_bytes) {
    if (got == data.size()) data.resize(std::min(max_bytes, 2 * data.size() + 1));
    const ssize_t n = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError(errno, path);
    if (n == 0) break;
    const bool short_read = static_cast<std::size_t>(n) < data.size() - got;
    got += static_cast<std::size_t>(n);
    // A regular file that gives less than asked, once it has given what it held when
    // opened, has ended: no second read to hear it say so (one a page saved).
    if (short_read && got >= length) break;
  }
  data.resize(got);
  return data;
}

class RealItem final : public Item {
 public:
  RealItem(std::string path, std::time_t mtime, std::uint64_t size)
      : path_(std::move(path)), mtime_(mtime), size_(size) {}
  const std::string& Path() const override { return path_; }
  DateTime DateLastModified() const override { return UtcDate(mtime_, path_); }
  std::optional<std::uint64_t> Size() const override { return size_; }

 private:
  std::string path_;
  std::time_t mtime_;
  std::uint64_t size_;
};

// A link that could not be followed: examining it fails, at the step that offers it.
class UnfollowableItem final : public Item {
 public:
  UnfollowableItem(std::string path, int error) : path_(std::move(path)), error_(error) {}
  const std::string& Path() const override { return path_; }
  DateTime DateLastModified() const override { ThrowSystemError(error_, path_); }

 private:
  std::string path_;
  int error_;
};

// The item of the regular file `e` listed in the folder at `folder`.
std::unique_ptr<Item> MakeItem(const std::string& folder, const Entry& e) {
  if (e.failure != 0)
    return std::make_unique<UnfollowableItem>(JoinPath(folder, e.name), e.failure);
  return std::make_unique<RealItem>(JoinPath(folder, e.name), e.st.st_mtime,
                                    static_cast<std::uint64_t>(e.st.st_size));
}

// The real path `real` as a path below the real root folder `root` ("/" for the root
// itself); none where it lies outside.
std::optional<std::string> RealPathBelow(std::string_view real, std::string_view root) {
  if (!IsInsideFolder(real, root)) return std::nullopt;
  std::string below(real.substr(root == "/" ? 0 : root.size()));
  return below.empty() ? std::string("/") : below;
}

class RealFolder final : public Folder {
 public:
  RealFolder(std::string path, const struct stat& st, std::shared_ptr<RealFileSystem::Walk> walk,
             std::optional<std::string> linked_path = std::nullopt)
      : path_(std::move(path)),
        mtime_(st.st_mtime),
        id_(st.st_dev, st.st_ino),
        walk_(std::move(walk)),
        linked_path_(std::move(linked_path)) {}

  const std::string& Path() const override { return path_; }
  DateTime DateLastModified() const override { return UtcDate(mtime_, path_); }
  bool ClaimForWalk() override { return walk_->claimed.insert(id_).second; }
  std::vector<std::string> LinksLeftOut() const override { return links_left_out_; }
  std::vector<std::string> LinksToNothing() const override { return links_to_nothing_; }
  std::optional<std::string> LinkedPath() const override { return linked_path_; }
  void DropListing() override { listing_.reset(); }

  std::vector<std::unique_ptr<Item>> Files() override {
    std::vector<std::unique_ptr<Item>> files;
    for (const Entry& e : Listing()) {
      if (S_ISREG(e.st.st_mode)) files.push_back(MakeItem(path_, e));
    }
    return files;
  }

  std::vector<std::unique_ptr<Folder>> SubFolders() override {
    std::vector<std::unique_ptr<Folder>> folders;
    links_left_out_.clear();
    for (const Entry& e : Listing()) {
      if (!S_ISDIR(e.st.st_mode)) continue;
      std::string path = JoinPath(path_, e.name);
      std::optional<std::string> linked;
      if (e.link) {
        linked = PathInRoot(path);
        if (!linked) {
          links_left_out_.push_back(e.name);
          continue;
        }
      }
      folders.push_back(
          std::make_unique<RealFolder>(std::move(path), e.st, walk_, std::move(linked)));
    }
    return folders;
  }

 private:
  // Regular files and folders, sorted by name; read once.
  const std::vector<Entry>& Listing() {
    if (!listing_) {
      links_to_nothing_.clear();
      listing_ = ReadEntries(path_, walk_->options.follow_links, &links_to_nothing_);
    }
    return *listing_;
  }

  // Where a followed link to a folder leads below the site's root ("/" for the root itself);
  // none where it leaves the site.
  std::optional<std::string> PathInRoot(const std::string& path) const {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) {
      if (LeadsNowhere(errno)) return std::nullopt;
      ThrowSystemError(errno, path);
    }
    return RealPathBelow(real, walk_->root_real_path);
  }

  std::string path_;
  std::time_t mtime_;
  std::pair<dev_t, ino_t> id_;
  std::shared_ptr<RealFileSystem::Walk> walk_;
  std::optional<std::vector<Entry>> listing_;
  std::vector<std::string> links_left_out_;
  std::vector<std::string> links_to_nothing_;
  std::optional<std::string> linked_path_;  // where the link it was reached by leads
};

class RealReadableFile final : public ReadableFile {
 public:
  RealReadableFile(UniqueFd fd, std::uint64_t length, std::string path)
      : fd_(std::move(fd)), length_(length), path_(std::move(path)) {}

  std::uint64_t Length() const override { return length_; }
  std::string ReadUpTo(std::size_t max_bytes) override {
    return ReadPrefix(fd_.get(), length_, max_bytes, path_);
  }
  std::string ReadAll() override {
    return ReadPrefix(fd_.get(), length_, std::numeric_limits<std::size_t>::max(), path_);
  }
  void ReadPieces(const std::function<void(std::string_view)>& take) override {
    std::string piece(std::size_t{1} << 17, '\0');
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_.get(), piece.data(), piece.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowSystemError(errno, path_);
      if (n == 0) return;
      take(std::string_view(piece.data(), static_cast<std::size_t>(n)));
      at += n;
    }
  }

 private:
  UniqueFd fd_;
  std::uint64_t length_;
  std::string path_;
};

}  // namespace

RealFileSystem::RealFileSystem(Options options)
    : walk_(std::make_shared<Walk>(Walk{options, {}, {}, {}})) {}

RealFileSystem::~RealFileSystem() = default;

std::unique_ptr<Folder> RealFileSystem::GetFolder(const std::string& path) {
  const std::string folder_path = WithoutTrailingSlashes(path);
  // An empty path would name the current folder to the system; it names no folder here.
  if (folder_path.empty()) ThrowSystemError(ENOENT, path);
  const UniqueFd fd(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) ThrowSystemError(errno, folder_path);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) ThrowSystemError(errno, folder_path);
  if (walk_->options.follow_links) {
    char real[PATH_MAX];
    if (realpath(folder_path.c_str(), real) == nullptr) ThrowSystemError(errno, folder_path);
    walk_->root_real_path = real;
  }
  walk_->root = {st.st_dev, st.st_ino};
  walk_->claimed.insert(walk_->root);
  return std::make_unique<RealFolder>(folder_path, st, walk_);
}

std::unique_ptr<ReadableFile> RealFileSystem::OpenForReading(const std::string& path) {
  struct stat st {};
  UniqueFd fd = OpenRegularFile(path, st);
  return std::make_unique<RealReadableFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size),
                                            path);
}

bool RealFileSystem::Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> RealFileSystem::PathBelowRoot(const std::string& path) {
  char real[PATH_MAX];
  if (walk_->root_real_path.empty() || realpath(path.c_str(), real) == nullptr) {
    return std::nullopt;
  }
  return RealPathBelow(real, walk_->root_real_path);
}

std::optional<std::string> RealFileSystem::RealPath(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return std::nullopt;
  return std::string(real);
}

void RealFileSystem::StartWalk() { walk_->claimed = {walk_->root}; }

namespace {

// A replacement that holds the lock on its folder until it is done, as a run holds it on
// its outputs: a save never lands in the middle of a run's set.
class LockedReplacement final : public FileReplacement {
 public:
  explicit LockedReplacement(const std::string& path)
      : lock_({path}, OutputLockWait()), file_(BeginReplacingFile(path)) {}
  void Write(std::string_view bytes) override { file_->Write(bytes); }
  bool Written() const override { return file_->Written(); }
  void Commit() override { file_->Commit(); }

 private:
  OutputLock lock_;
  std::unique_ptr<FileReplacement> file_;
};

}  // namespace

std::unique_ptr<FileReplacement> RealFileSystem::BeginReplacing(const std::string& path) {
  return std::make_unique<LockedReplacement>(path);
}

std::optional<std::string> FirstBytesOfFileAt(const std::string& path, std::size_t most) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(most, '\0');
  const ssize_t n = pread(fd.get(), bytes.data(), bytes.size(), 0);
  if (n < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

FileSystemFactory RealFileSystemFactory() {
  return [](const WalkOptions& options) { return std::make_unique<RealFileSystem>(options); };
}

}  // namespace crear

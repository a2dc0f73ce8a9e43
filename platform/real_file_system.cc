#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

DateTime UtcDate(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The folders from the root of a walk down to one folder, as a chain shared by siblings.
struct Ancestry {
  dev_t dev;
  ino_t ino;
  std::shared_ptr<const Ancestry> parent;

  bool Contains(dev_t d, ino_t i) const {
    for (const Ancestry* a = this; a != nullptr; a = a->parent.get()) {
      if (a->dev == d && a->ino == i) return true;
    }
    return false;
  }
};

struct Entry {
  std::string name;
  struct stat st;
};

class RealItem final : public Item {
 public:
  RealItem(std::string path, DateTime date, std::uint64_t size)
      : path_(std::move(path)), date_(date), size_(size) {}
  std::string Path() const override { return path_; }
  DateTime DateLastModified() const override { return date_; }
  std::optional<std::uint64_t> Size() const override { return size_; }

 private:
  std::string path_;
  DateTime date_;
  std::uint64_t size_;
};

class RealFolder final : public Folder {
 public:
  RealFolder(std::string path, const struct stat& st, std::shared_ptr<const Ancestry> parent)
      : path_(std::move(path)),
        date_(UtcDate(st.st_mtime)),
        ancestry_(std::make_shared<const Ancestry>(Ancestry{st.st_dev, st.st_ino, parent})) {}

  std::string Path() const override { return path_; }
  DateTime DateLastModified() const override { return date_; }

  std::vector<std::unique_ptr<Item>> Files() override {
    std::vector<std::unique_ptr<Item>> files;
    for (const Entry& e : Listing()) {
      if (S_ISREG(e.st.st_mode)) {
        files.push_back(std::make_unique<RealItem>(JoinPath(path_, e.name), UtcDate(e.st.st_mtime),
                                                   static_cast<std::uint64_t>(e.st.st_size)));
      }
    }
    return files;
  }

  std::vector<std::unique_ptr<Folder>> SubFolders() override {
    std::vector<std::unique_ptr<Folder>> folders;
    for (const Entry& e : Listing()) {
      if (S_ISDIR(e.st.st_mode) && !ancestry_->Contains(e.st.st_dev, e.st.st_ino)) {
        folders.push_back(std::make_unique<RealFolder>(JoinPath(path_, e.name), e.st, ancestry_));
      }
    }
    return folders;
  }

 private:
  // Regular files and folders, sorted by name; read once.
  const std::vector<Entry>& Listing() {
    if (!listing_) listing_ = ReadListing();
    return *listing_;
  }

  std::vector<Entry> ReadListing() const {
    const UniqueDir dir(opendir(path_.c_str()));
    if (dir.get() == nullptr) ThrowSystemError(errno, path_);
    std::vector<Entry> entries;
    const int dir_fd = dirfd(dir.get());
    for (;;) {
      errno = 0;
      const dirent* d = readdir(dir.get());
      if (d == nullptr) {
        if (errno != 0) ThrowSystemError(errno, path_);
        break;
      }
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      Entry e{d->d_name, {}};
      // Links are taken for what they lead to; one that leads nowhere is not listed.
      if (fstatat(dir_fd, d->d_name, &e.st, 0) != 0) continue;
      if (S_ISREG(e.st.st_mode) || S_ISDIR(e.st.st_mode)) entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  std::string path_;
  DateTime date_;
  std::shared_ptr<const Ancestry> ancestry_;
  std::optional<std::vector<Entry>> listing_;
};

class RealReadableFile final : public ReadableFile {
 public:
  RealReadableFile(UniqueFd fd, std::uint64_t length, std::string path)
      : fd_(std::move(fd)), length_(length), path_(std::move(path)) {}

  std::uint64_t Length() const override { return length_; }

  std::string ReadUpTo(std::size_t max_bytes) override {
    std::string data(max_bytes, '\0');
    std::size_t got = 0;
    while (got < max_bytes) {
      const ssize_t n =
          pread(fd_.get(), data.data() + got, max_bytes - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowSystemError(errno, path_);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
  }

 private:
  UniqueFd fd_;
  std::uint64_t length_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Folder> RealFileSystem::GetFolder(const std::string& path) {
  const std::string folder_path = WithoutTrailingSlashes(path);
  // An empty path would name the current folder to the system; it names no folder here.
  if (folder_path.empty()) ThrowSystemError(ENOENT, path);
  const UniqueFd fd(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) ThrowSystemError(errno, folder_path);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) ThrowSystemError(errno, folder_path);
  return std::make_unique<RealFolder>(folder_path, st, nullptr);
}

std::unique_ptr<ReadableFile> RealFileSystem::OpenForReading(const std::string& path) {
  // Non-blocking, so that a named pipe put in place of a page cannot stall the run.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) ThrowSystemError(errno, path);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) ThrowSystemError(errno, path);
  if (!S_ISREG(st.st_mode)) ThrowSystemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  return std::make_unique<RealReadableFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size),
                                            path);
}

FileSystemFactory RealFileSystemFactory() {
  return [] { return std::make_unique<RealFileSystem>(); };
}

}  // namespace crear

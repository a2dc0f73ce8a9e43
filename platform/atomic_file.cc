#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// Short, so that the temporary name fits wherever the file's own name does.
constexpr char kTemporaryName[] = ".crear-sitemap-XXXXXX";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Links followed before giving up, as the system does (its limit, SYMLOOP_MAX, is 40).
constexpr int kMaxLinks = 40;

// The temporary file being written, for the signal handler: a fixed buffer, set before
// the flag and cleared by the flag alone, since a handler may not allocate or lock.
char pending_path[PATH_MAX + 1];
volatile std::sig_atomic_t pending = 0;

class PendingTemporary final {
 public:
  explicit PendingTemporary(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    std::memcpy(pending_path, path.c_str(), path.size() + 1);
    pending = 1;
  }
  ~PendingTemporary() { pending = 0; }
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;
};

// The signals that remove the temporary file, blocked while this lives.
class BlockEndingSignals final {
 public:
  BlockEndingSignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal_number : kEndingSignals) sigaddset(&block, signal_number);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~BlockEndingSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockEndingSignals(const BlockEndingSignals&) = delete;
  BlockEndingSignals& operator=(const BlockEndingSignals&) = delete;

 private:
  sigset_t old_;
};

extern "C" void RemovePendingAndEnd(int signal_number) {
  if (pending) unlink(pending_path);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that `path` names once links are followed; it need not exist.
std::string FollowLinks(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;
      ThrowSystemError(errno, path);
    }
    if (!S_ISLNK(st.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link);
    if (n < 0) ThrowSystemError(errno, path);
    if (static_cast<std::size_t>(n) == sizeof link) ThrowSystemError(ENAMETOOLONG, path);
    const std::string leads_to(link, static_cast<std::size_t>(n));
    target = leads_to.front() == '/' ? leads_to : FolderOf(target) + "/" + leads_to;
  }
  ThrowSystemError(ELOOP, path);
}

// A device or named pipe: written to where it is.
class InPlaceReplacement final : public FileReplacement {
 public:
  InPlaceReplacement(const std::string& target, std::string path) : path_(std::move(path)) {
    fd_ = UniqueFd(open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd_.valid()) ThrowSystemError(errno, path_);
  }
  void Write(std::string_view bytes) override {
    written_ = false;
    if (!fd_.valid()) ThrowSystemError(EBADF, path_);
    if (!WriteAll(fd_.get(), bytes)) ThrowSystemError(errno, path_);
    written_ = true;
  }
  bool Written() const override { return written_; }
  void Commit() override {
    if (fd_.Reset() != 0) ThrowSystemError(errno, path_);
  }

 private:
  std::string path_;
  UniqueFd fd_;
  bool written_ = false;
};

// A regular file: a temporary file beside it, renamed over it once complete.
class AtomicReplacement final : public FileReplacement {
 public:
  AtomicReplacement(std::string target, std::string path, const struct stat* old)
      : target_(std::move(target)), path_(std::move(path)), folder_(FolderOf(target_)) {
    temp_ = folder_ + "/" + kTemporaryName;
    {
      // No signal may come between creating the temporary file and registering it.
      const BlockEndingSignals blocked;
      fd_ = UniqueFd(mkostemp(temp_.data(), O_CLOEXEC));
      if (fd_.valid()) pending_.emplace(temp_);
    }
    if (!fd_.valid()) ThrowSystemError(errno, path_);
    mode_t mode;
    if (old != nullptr) {
      mode = old->st_mode & 07777;
      // A file the web server reads keeps its owner and group; where the process may not
      // set them (another user's file), the new file is ours, as any editor's would be.
      if (fchown(fd_.get(), old->st_uid, old->st_gid) != 0 && errno != EPERM) Fail(errno);
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (fchmod(fd_.get(), mode) != 0) Fail(errno);
  }
  ~AtomicReplacement() override {
    if (!temp_.empty()) unlink(temp_.c_str());
  }

  void Write(std::string_view bytes) override {
    written_ = false;
    if (!fd_.valid()) ThrowSystemError(EBADF, path_);
    if (ftruncate(fd_.get(), 0) != 0 || lseek(fd_.get(), 0, SEEK_SET) != 0 ||
        !WriteAll(fd_.get(), bytes)) {
      ThrowSystemError(errno, path_);
    }
    written_ = true;
  }
  bool Written() const override { return written_; }

  void Commit() override {
    if (fd_.valid()) {
      if (fsync(fd_.get()) != 0) ThrowSystemError(errno, path_);
      if (fd_.Reset() != 0) ThrowSystemError(errno, path_);
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) ThrowSystemError(errno, path_);
    temp_.clear();
    pending_.reset();
    // Make the rename itself durable; the file is already complete either way.
    const UniqueFd dir(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
  }

 private:
  [[noreturn]] void Fail(int error) {
    unlink(temp_.c_str());
    temp_.clear();
    ThrowSystemError(error, path_);
  }

  std::string target_;
  std::string path_;
  std::string folder_;
  std::string temp_;  // empty once renamed or removed
  UniqueFd fd_;
  std::optional<PendingTemporary> pending_;
  bool written_ = false;
};

}  // namespace

std::unique_ptr<FileReplacement> BeginReplacingFile(const std::string& path) {
  const std::string target = FollowLinks(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) ThrowSystemError(EISDIR, path);
  if (exists && !S_ISREG(old.st_mode)) return std::make_unique<InPlaceReplacement>(target, path);
  return std::make_unique<AtomicReplacement>(target, path, exists ? &old : nullptr);
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::unique_ptr<FileReplacement> replacement = BeginReplacingFile(path);
  replacement->Write(bytes);
  replacement->Commit();
}

void RemoveTemporaryFileOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace crear

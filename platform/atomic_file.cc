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

void WriteInPlace(const std::string& target, const std::string& path, std::string_view bytes) {
  UniqueFd fd(open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) ThrowSystemError(errno, path);
  if (!WriteAll(fd.get(), bytes)) ThrowSystemError(errno, path);
  if (fd.Reset() != 0) ThrowSystemError(errno, path);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = FollowLinks(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) ThrowSystemError(EISDIR, path);
  if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(target, path, bytes);

  const std::string folder = FolderOf(target);
  std::string temp = folder + "/" + kTemporaryName;
  std::optional<PendingTemporary> pending_temp;
  UniqueFd fd;
  {
    // No signal may come between creating the temporary file and registering it.
    const BlockEndingSignals blocked;
    fd = UniqueFd(mkostemp(temp.data(), O_CLOEXEC));
    if (fd.valid()) pending_temp.emplace(temp);
  }
  if (!fd.valid()) ThrowSystemError(errno, path);
  mode_t mode = old.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // A file the web server reads keeps its owner and group; where the process may not set
  // them (another user's file), the new file is ours, as any editor's would be.
  if (exists && fchown(fd.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
    const int error = errno;
    unlink(temp.c_str());
    ThrowSystemError(error, path);
  }
  const bool written =
      fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0;
  int error = errno;
  const bool closed = fd.Reset() == 0;
  if (written && !closed) error = errno;
  if (!written || !closed || rename(temp.c_str(), target.c_str()) != 0) {
    if (written && closed) error = errno;
    unlink(temp.c_str());
    ThrowSystemError(error, path);
  }
  // Make the rename itself durable; the file is already complete either way.
  const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
}

void RemoveTemporaryFileOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace crear

#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// Short, so that the temporary name fits wherever the file's own name does.
constexpr char kTemporaryName[] = ".crear-sitemap-XXXXXX";
// SIGPIPE among them: a reader that goes away ends the run as SIGTERM would.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// Links followed before giving up, as the system does (its limit, SYMLOOP_MAX, is 40).
constexpr int kMaxLinks = 40;

// The temporary files being written, for the signal handler: a list of fixed buffers,
// changed only while the ending signals are blocked, since a handler may not allocate or
// lock. The programs' helper threads block those signals too (ThreadGroup), so the
// handler runs only on a thread that is not changing the list.
struct PendingNode {
  char path[PATH_MAX + 1];
  PendingNode* prev;
  PendingNode* next;
};
PendingNode* volatile pending_head = nullptr;

class PendingTemporary final {
 public:
  // Call with the ending signals blocked.
  explicit PendingTemporary(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    node_ = std::make_unique<PendingNode>();
    std::memcpy(node_->path, path.c_str(), path.size() + 1);
    node_->prev = nullptr;
    node_->next = pending_head;
    if (pending_head != nullptr) pending_head->prev = node_.get();
    pending_head = node_.get();
  }
  ~PendingTemporary();
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;

 private:
  std::unique_ptr<PendingNode> node_;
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

PendingTemporary::~PendingTemporary() {
  if (!node_) return;
  const BlockEndingSignals blocked;
  if (node_->prev != nullptr) node_->prev->next = node_->next;
  if (node_->next != nullptr) node_->next->prev = node_->prev;
  if (pending_head == node_.get()) pending_head = node_->next;
}

extern "C" void RemovePendingAndEnd(int signal_number) {
  for (const PendingNode* node = pending_head; node != nullptr; node = node->next) {
    unlink(node->path);
  }
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The standard descriptors that were closed when the program started and were given
// /dev/null in their place (OpenClosedStandardDescriptors).
bool closed_at_start[3] = {false, false, false};

// The descriptor that `path` names by the system's own names for them (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), or none.
std::optional<int> DescriptorNamed(std::string_view path) {
  static constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (int fd = 0; fd < 3; ++fd) {
    if (path == kStandard[fd]) return fd;
  }
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(folder)) continue;
    const std::string_view number = path.substr(folder.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (error == std::errc() && end == number.data() + number.size()) return fd;
  }
  return std::nullopt;
}

// Throws where `path`, or a link on the way from it, names a standard descriptor that was
// closed when the program started: what is written there would be thrown away.
void RefuseClosedStandardDescriptor(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (const std::optional<int> fd = DescriptorNamed(target);
        fd && *fd >= 0 && *fd < 3 && closed_at_start[*fd]) {
      static constexpr const char* kNames[] = {"standard input", "standard output",
                                               "standard error"};
      throw Failure(EBADF, "FileSystem", path + ": " + kNames[*fd] + " is closed");
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof link) return;
    const std::string leads_to(link, static_cast<std::size_t>(n));
    target = leads_to.front() == '/' ? leads_to : FolderOfPath(target) + "/" + leads_to;
  }
}

// Makes the renames in `folder` durable; the files are complete either way.
void SyncFolder(const std::string& folder) {
  const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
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
    target = leads_to.front() == '/' ? leads_to : FolderOfPath(target) + "/" + leads_to;
  }
  ThrowSystemError(ELOOP, path);
}

// A replacement whose content can be made ready first (Stage) and put in place later
// (Place), so that a set of files changes together.
class StagedReplacement : public FileReplacement {
 public:
  // Writes `bytes` and makes them durable, without touching the file's path yet.
  virtual void Stage(std::string_view bytes) = 0;
  // The same with bytes made for it, which it keeps where it writes them later.
  virtual void StageMade(std::string bytes) { Stage(bytes); }
  // Puts what Stage made ready in place of the old file.
  virtual void Place() = 0;
  // Adds `bytes` to what is staged, for a file made piece by piece.
  virtual void Append(std::string_view bytes) = 0;
  // Makes what was appended durable; nothing more is appended.
  virtual void Finish() = 0;
};

// A device or named pipe: written to where it is.
class InPlaceReplacement final : public StagedReplacement {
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
  // Nothing can be made ready beside a device: it is written when its turn comes.
  void Stage(std::string_view bytes) override { staged_ = bytes; }
  void StageMade(std::string bytes) override {
    made_ = std::move(bytes);
    staged_ = made_;
  }
  void Place() override {
    Write(staged_);
    Commit();
  }
  // Kept until the set is complete, as a staged file is: a reader at the other end never
  // gets part of a set that fails.
  void Append(std::string_view bytes) override {
    made_.append(bytes);
    staged_ = made_;
  }
  void Finish() override {}

 private:
  std::string path_;
  UniqueFd fd_;
  bool written_ = false;
  std::string_view staged_;
  std::string made_;
};

// A regular file: a temporary file beside it, renamed over it once complete.
class AtomicReplacement final : public StagedReplacement {
 public:
  AtomicReplacement(std::string target, std::string path, const struct stat* old)
      : target_(std::move(target)), path_(std::move(path)), folder_(FolderOfPath(target_)) {
    temp_ = folder_ + "/" + kTemporaryName;
    {
      // No signal may come between creating the temporary file and registering it.
      const BlockEndingSignals blocked;
      fd_ = UniqueFd(mkostemp(temp_.data(), O_CLOEXEC));
      if (fd_.valid()) pending_.emplace(temp_);
    }
    // What refuses the temporary file is the folder (read-only, full of names, gone).
    if (!fd_.valid()) ThrowSystemError(errno, "the folder " + folder_ + ", for " + path_);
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
    Flush();
    Rename();
    SyncFolder(folder_);
  }
  void Stage(std::string_view bytes) override {
    Write(bytes);
    Flush();
  }
  void Place() override { Rename(); }
  void Append(std::string_view bytes) override {
    if (!fd_.valid()) ThrowSystemError(EBADF, path_);
    if (!WriteAll(fd_.get(), bytes)) ThrowSystemError(errno, path_);
  }
  void Finish() override { Flush(); }
  const std::string& folder() const { return folder_; }

 private:
  void Flush() {
    if (!fd_.valid()) return;
    if (fsync(fd_.get()) != 0) ThrowSystemError(errno, path_);
    if (fd_.Reset() != 0) ThrowSystemError(errno, path_);
  }
  void Rename() {
    if (rename(temp_.c_str(), target_.c_str()) != 0) ThrowSystemError(errno, path_);
    temp_.clear();
    pending_.reset();
  }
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

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

std::unique_ptr<StagedReplacement> BeginStaged(const std::string& path, AtPath at) {
  if (at == AtPath::kReplaceWhatIsThere) {
    // The name is ours: whatever stands there (a link, say) is replaced, never followed.
    struct stat old {};
    const bool exists = lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) ThrowSystemError(errno, path);
    if (exists && S_ISDIR(old.st_mode)) ThrowSystemError(EISDIR, path);
    return std::make_unique<AtomicReplacement>(path, path,
                                               exists && S_ISREG(old.st_mode) ? &old : nullptr);
  }
  // A device or named pipe, however reached (/dev/stdout, /dev/fd/3 lead through links
  // that only the system can follow), is written where it is.
  RefuseClosedStandardDescriptor(path);
  if (IsDeviceOrPipe(path)) return std::make_unique<InPlaceReplacement>(path, path);
  const std::string target = FollowLinks(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) ThrowSystemError(EISDIR, path);
  if (exists && !S_ISREG(old.st_mode)) return std::make_unique<InPlaceReplacement>(target, path);
  return std::make_unique<AtomicReplacement>(target, path, exists ? &old : nullptr);
}

// Renames each staged file into place, in order, then makes the renames durable.
void PlaceAll(const std::vector<std::unique_ptr<StagedReplacement>>& staged) {
  std::vector<std::string> folders;
  {
    // A signal now would leave a set half old and half new: it waits for the renames.
    const BlockEndingSignals blocked;
    // Devices and named pipes first: one whose write fails (a full device, a reader gone)
    // must fail the set before any file of it is renamed.
    for (const std::unique_ptr<StagedReplacement>& file : staged) {
      if (dynamic_cast<const AtomicReplacement*>(file.get()) == nullptr) file->Place();
    }
    for (const std::unique_ptr<StagedReplacement>& file : staged) {
      if (const auto* atomic = dynamic_cast<const AtomicReplacement*>(file.get())) {
        file->Place();
        if (std::find(folders.begin(), folders.end(), atomic->folder()) == folders.end()) {
          folders.push_back(atomic->folder());
        }
      }
    }
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace

bool IsDeviceOrPipe(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::optional<std::string> InRealFolder(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(FolderOfPath(path).c_str(), real) == nullptr) return std::nullopt;
  std::string resolved = real;
  if (resolved != "/") resolved += '/';
  return resolved + path.substr(path.rfind('/') + 1);
}

std::string ResolvedPath(const std::string& path) {
  const std::string target = FollowLinks(path);
  return InRealFolder(target).value_or(target);
}

std::unique_ptr<FileReplacement> BeginReplacingFile(const std::string& path, AtPath at) {
  return BeginStaged(path, at);
}

void ReplaceFiles(const std::vector<FileToWrite>& files) {
  std::vector<std::unique_ptr<StagedReplacement>> staged;
  staged.reserve(files.size());
  for (const FileToWrite& file : files) {
    staged.push_back(BeginStaged(file.path, file.at));
    if (file.make) {
      staged.back()->StageMade(file.make());
    } else {
      staged.back()->Stage(file.bytes);
    }
  }
  PlaceAll(staged);
}

struct FileSetWriter::Files {
  std::vector<std::unique_ptr<StagedReplacement>> staged;
};

FileSetWriter::FileSetWriter() : files_(std::make_unique<Files>()) {}
FileSetWriter::~FileSetWriter() = default;

std::size_t FileSetWriter::Add(const std::string& path, AtPath at) {
  files_->staged.push_back(BeginStaged(path, at));
  return files_->staged.size() - 1;
}

void FileSetWriter::Append(std::size_t file, std::string_view bytes) {
  files_->staged.at(file)->Append(bytes);
}

void FileSetWriter::Finish(std::size_t file) { files_->staged.at(file)->Finish(); }

void FileSetWriter::Commit() {
  for (const std::unique_ptr<StagedReplacement>& file : files_->staged) file->Finish();
  PlaceAll(files_->staged);
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::unique_ptr<FileReplacement> replacement = BeginReplacingFile(path);
  replacement->Write(bytes);
  replacement->Commit();
}

bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
    closed_at_start[fd] = true;
  }
  return true;
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closed_at_start[fd]; }

void RemoveTemporaryFileOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace crear

// Small helpers that tests of files and folders share.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace crear {

// The whole content of the file at `path`, byte for byte; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole content of the file at `path`; none when it cannot be read (or is not there).
inline std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below `folder`, by its path there, with its bytes.
inline std::map<std::string, std::string> FilesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = Slurp(entry.path().string());
    }
  }
  return files;
}

// The Path of each listed item, in the order listed.
template <typename Items>
std::vector<std::string> Paths(const Items& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item->Path());
  return paths;
}

// Runs `check` in a child process as the unprivileged user nobody, for whom file modes
// count (root ignores them); returns the child's exit status, which is `check`'s result
// (99 when the child cannot become nobody, -1 when it did not exit).
template <typename Check>
int AsNobody(Check check) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A full disk, for real: while it lives, this process cannot write a file past `bytes`
// (writes fail with EFBIG instead of raising SIGXFSZ). The old limit comes back after.
class FileSizeLimit final {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit small{bytes, old_limit_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_limit_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace crear

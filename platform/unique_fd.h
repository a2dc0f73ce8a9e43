// Owners of a file descriptor and of a directory stream, closed when they go out of scope,
// so that no path out of a function, a throw included, leaves one open.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace crear {

class UniqueFd final {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes the descriptor now; returns what close() returned (0 when there was none).
  int Reset() { return fd_ >= 0 ? close(std::exchange(fd_, -1)) : 0; }
  // Hands the descriptor to a new owner, which closes it.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

class UniqueDir final {
 public:
  explicit UniqueDir(DIR* dir) : dir_(dir) {}
  ~UniqueDir() {
    if (dir_ != nullptr) closedir(dir_);
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;

  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace crear

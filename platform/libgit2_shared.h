// What the units that speak to libgit2 (git_history, git_status) share, never in a header
// of theirs: owners of libgit2's objects, freed with their own functions, and its last
// error as the history's failure.
#pragma once

#include <git2.h>

#include <cerrno>
#include <string>

#include "platform/failure.h"

namespace crear {

template <typename T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (p != nullptr) Free(p);
  }
};

// "WHAT: libgit2's last error on this thread".
inline std::string LastError(const char* what) {
  const git_error* error = git_error_last();
  return std::string(what) + ": " + (error != nullptr ? error->message : "unknown error");
}

[[noreturn]] inline void Unreadable(const std::string& text) {
  throw Failure(EIO, "GitHistory", text);
}

}  // namespace crear

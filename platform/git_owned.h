// Owners of libgit2's objects, freed with their own functions: for the units that speak to
// libgit2 (git_history, git_status), never in a header of theirs.
#pragma once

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

}  // namespace crear

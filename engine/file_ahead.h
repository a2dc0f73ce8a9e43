// What the walk reads of a listed file before it offers it: the types the walk room and
// the entry builder share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/page_head.h"
#include "platform/file_system.h"

namespace crear {

// The first bytes of a listed file, read ahead of the walk, and the head of the page they
// begin, when the rules read it.
struct FileAhead {
  FirstBytes first;
  std::optional<PageHead> head;
};

// What the walk's rules read of the files it lists: safe to call from several threads.
struct FileReads {
  // How many bytes from the start of the file at `path`, listed with `size` bytes; 0 for
  // none.
  std::function<std::size_t(const std::string& path, std::uint64_t size)> bytes;
  // Whether the file at `path` is a page whose head the rules read.
  std::function<bool(const std::string& path)> head;
};

}  // namespace crear

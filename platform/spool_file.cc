#include "platform/spool_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace crear {

namespace {

// An unnamed file in `folder`, never on descriptor 0, 1 or 2: where one of those is closed,
// the file would take it, and what is later written to standard output would land in it.
UniqueFd OpenSpool(const std::string& folder) {
  UniqueFd fd(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid() && fd.get() <= STDERR_FILENO) {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up.
    fd = UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  }
  return fd;
}

}  // namespace

SpoolFile::SpoolFile(const std::string& folder) : fd_(OpenSpool(folder)) {}

std::string SpoolFile::DefaultFolder() {
  const char* tmpdir = getenv("TMPDIR");
  return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

void SpoolFile::Append(std::string_view bytes) {
  if (!fd_.valid() || !memory_.empty()) {
    memory_.append(bytes);
    return;
  }
  // Small pieces are gathered first: a run that spools each entry made a system call each.
  if (buffer_.size() + bytes.size() <= kBuffer) {
    buffer_.append(bytes);
    return;
  }
  Write(buffer_);
  buffer_.clear();
  if (bytes.size() >= kBuffer || !memory_.empty()) {
    Write(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void SpoolFile::Write(std::string_view bytes) {
  if (memory_.empty()) {
    while (!bytes.empty()) {
      const ssize_t n = pwrite(fd_.get(), bytes.data(), bytes.size(), off_t(on_disk_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      on_disk_ += std::uint64_t(n);
      bytes.remove_prefix(std::size_t(n));
    }
  }
  // The disk is full: what it took stays there, the rest is held here.
  memory_.append(bytes);
}

bool SpoolFile::ReadAt(std::uint64_t at, std::size_t size, std::string& out) const {
  while (size > 0 && at < on_disk_) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(size, on_disk_ - at));
    const std::size_t had = out.size();
    out.resize(had + want);
    const ssize_t n = pread(fd_.get(), out.data() + had, want, off_t(at));
    if (n < 0 && errno == EINTR) {
      out.resize(had);
      continue;
    }
    if (n <= 0) {
      out.resize(had);
      return false;
    }
    out.resize(had + std::size_t(n));
    at += std::uint64_t(n);
    size -= std::size_t(n);
  }
  // Then the bytes gathered for the disk, then those held where it was full.
  std::uint64_t start = on_disk_;
  for (const std::string* held : {&buffer_, &memory_}) {
    if (size > 0 && at >= start && at - start < held->size()) {
      const std::size_t take = std::min<std::size_t>(size, held->size() - (at - start));
      out.append(*held, at - start, take);
      at += take;
      size -= take;
    }
    start += held->size();
  }
  return true;
}

bool SpoolFile::CopyTo(std::ostream& out) {
  Write(buffer_);
  buffer_.clear();
  if (on_disk_ > 0) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (std::uint64_t at = 0; at < on_disk_;) {
      const std::size_t want = std::size_t(std::min<std::uint64_t>(kBlock, on_disk_ - at));
      const ssize_t n = pread(fd_.get(), block.get(), want, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out.write(block.get(), n);
      at += std::uint64_t(n);
    }
  }
  out.write(memory_.data(), std::streamsize(memory_.size()));
  out.flush();
  return bool(out);
}

}  // namespace crear

// Bytes kept on disk rather than in memory until they can be used whole: for output that
// must not be seen before it is complete, such as standard output of a run that may still
// fail, and that may be far too big to hold.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace crear {

class SpoolFile final {
 public:
  // The bytes go to an unnamed temporary file in `folder` (O_TMPFILE), gone with the
  // process whatever happens. Where there is none to be had, or once writing one fails (a
  // full disk), the rest is kept in memory instead. Never throws but bad_alloc.
  explicit SpoolFile(const std::string& folder = DefaultFolder());

  // Adds `bytes` after those added before. Throws bad_alloc only.
  void Append(std::string_view bytes);
  // Writes every byte added, in order, to `out`; false when the file cannot be read back
  // or `out` fails. Call once.
  bool CopyTo(std::ostream& out);
  // Appends to `out` the `size` bytes added from offset `at` on (fewer past the end);
  // false when the file cannot be read back.
  bool ReadAt(std::uint64_t at, std::size_t size, std::string& out) const;
  // The bytes added so far.
  std::uint64_t size() const { return on_disk_ + buffer_.size() + memory_.size(); }

  // $TMPDIR when it is an absolute path, else /tmp.
  static std::string DefaultFolder();

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;

  // `bytes` to the file after those there; what it does not take, to `memory_`.
  void Write(std::string_view bytes);

  UniqueFd fd_;                // invalid: everything is in `memory_`
  std::uint64_t on_disk_ = 0;  // bytes in the file, which come first
  std::string buffer_;         // then bytes not yet written to it, up to kBuffer
  std::string memory_;         // then, once it was full, the rest
};

}  // namespace crear

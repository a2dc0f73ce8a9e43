// The list still to push on arbitrary bytes, as a stranger may have written it: it always
// ends, hands on only URLs of the site's host (never one longer than the protocol allows),
// as many as it counted, and nothing at all from a list it will not use.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/indexnow.h"
#include "engine/protocol/protocol.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  // One file for every input, written anew each time.
  static const std::string path = [] {
    std::string name = "/tmp/crear-fuzz-list-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
  }();
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  const std::string_view text = fuzz::AsText(data, size);
  FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fd);

  const NotPushedList list(path, "x.cat");
  std::uint64_t handed = 0, last = 0;
  list.ForEach(0, [&](std::string_view url, std::uint64_t next) {
    FUZZ_CHECK(IsUrlToPush(url, "x.cat"));
    FUZZ_CHECK(url.size() <= kMaxUrlLength);
    FUZZ_CHECK(next > last && next <= size);
    last = next;
    ++handed;
    return true;
  });
  FUZZ_CHECK(list.problem().empty() ? handed == list.urls() : handed == 0);
  FUZZ_CHECK(list.urls() + list.dropped() <= size);
  return 0;
}

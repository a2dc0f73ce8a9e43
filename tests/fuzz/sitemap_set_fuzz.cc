// The reader of a sitemap set on arbitrary bytes, as anyone may have written an earlier set:
// it always ends, hands on no more entries than the files may hold, none empty or longer
// than a file, and says what it could not read.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/sets/sitemap_reader.h"
#include "engine/protocol/protocol.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  // One folder for every input, its index written anew each time; a child beside it.
  static const std::string folder = [] {
    std::string name = "/tmp/crear-fuzz-set-XXXXXX";
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
    const int fd = open((name + "/child.xml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string child =
        "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'><url><loc>http://x.cat/c"
        "</loc></url></urlset>";
    FUZZ_CHECK(fd >= 0 && write(fd, child.data(), child.size()) == ssize_t(child.size()));
    close(fd);
    return name;
  }();
  const std::string path = folder + "/sitemap.xml";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  const std::string_view text = fuzz::AsText(data, size);
  FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fd);

  std::uint64_t pages = 0;
  const bool found = ReadSitemapSet(
      path,
      [&](std::string_view loc, std::string_view lastmod) {
        // No more than a file may hold, once decompressed.
        FUZZ_CHECK(!loc.empty() && loc.size() <= kMaxBytes);
        FUZZ_CHECK(lastmod.size() <= kMaxBytes);
        ++pages;
      },
      [&](const std::string& problem) { FUZZ_CHECK(!problem.empty()); });
  FUZZ_CHECK(found);
  FUZZ_CHECK(pages <= 2 * kMaxEntries);
  return 0;
}

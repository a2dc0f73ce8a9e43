// robots.txt on arbitrary text, asked of arbitrary paths: a folder passed over never has
// an allowed path below it.
#include <cstdint>

#include "engine/rules/robots_txt.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  // The text, then after the first NUL the paths to ask about, one a line.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const RobotsTxt robots = RobotsTxt::Parse(input.substr(0, nul));
  if (nul == std::string_view::npos) return 0;
  std::string_view paths = input.substr(nul + 1);
  while (!paths.empty()) {
    const std::size_t end = paths.find('\n');
    std::string path = "/";
    path += paths.substr(0, end);
    paths.remove_prefix(end == std::string_view::npos ? paths.size() : end + 1);
    robots.Allows(path);
    // Every folder above the path: passed over means the path is disallowed.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash + 1);
      if (folder.size() < path.size() && robots.DisallowsAllBelow(folder)) {
        FUZZ_CHECK(!robots.Allows(path));
      }
    }
  }
  return 0;
}

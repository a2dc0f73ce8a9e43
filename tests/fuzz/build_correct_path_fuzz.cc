// BuildCorrectPath on arbitrary folder and file texts: one separator between the trimmed
// folder and the file, whatever the blanks and slashes.
#include <cstdint>

#include "platform/sitemap_file.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const auto [folder, file] = fuzz::SplitInTwo(fuzz::AsText(data, size));
  const std::string path = BuildCorrectPath(folder, file);
  const std::string_view head = TrimBlanks(folder);
  FUZZ_CHECK(path.compare(0, head.size(), head) == 0);
  const std::size_t separator = head.empty() || head.back() != '/' ? head.size() : head.size() - 1;
  FUZZ_CHECK(path.size() > separator && path[separator] == '/');
  FUZZ_CHECK(path.size() <= folder.size() + file.size() + 1);
  return 0;
}

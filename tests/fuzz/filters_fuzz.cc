// The text filters and the redirection test on arbitrary text: every text gets an answer,
// case is ignored where it should be, and a redirection page is always small.
#include <cstdint>

#include "engine/rules/filters.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"

namespace {

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string text(fuzz::AsText(data, size));
  const std::string upper = AsciiUpper(text);
  const bool blank = text.find_first_not_of(' ') == std::string::npos;

  FUZZ_CHECK(FolderPermission(text) == FolderPermission(upper));
  FUZZ_CHECK(FileExtensionIsBad(text) == FileExtensionIsBad(upper));
  if (blank) FUZZ_CHECK(FileExtensionIsBad(text) && FileNameIsBad(text));
  if (text.find("y_key_") != std::string::npos) FUZZ_CHECK(FileNameIsBad(text));

  MemoryFileSystem fs;
  fs.AddFile("/site/page.html", text);
  if (FileIsRedirection(fs, "/site/page.html")) {
    FUZZ_CHECK(size < 256);
    FUZZ_CHECK(text.find("<HTML>") != std::string::npos);
  }
  return 0;
}

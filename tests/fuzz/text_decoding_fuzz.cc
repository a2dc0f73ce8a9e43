// The load's decoding on arbitrary bytes: the result is always valid UTF-8, UTF-8 input
// comes back unchanged, and nothing is dropped.
#include <cstdint>

#include "platform/text_encoding.h"
#include "tests/fuzz/fuzz_check.h"
#include "window/sitemap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::string text = SitemapFileText(bytes);
  FUZZ_CHECK(IsValidUtf8(text));
  if (IsValidUtf8(bytes)) {
    FUZZ_CHECK(text == bytes);
  } else {
    FUZZ_CHECK(text.size() >= size);
  }
  return 0;
}

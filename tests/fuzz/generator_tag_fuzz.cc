// The generator tag of a root page on arbitrary bytes, as anyone may have written the page:
// it always ends, and what it gives stood in the page, trimmed.
#include <cstdint>
#include <string>

#include "engine/settings/generators.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view html = fuzz::AsText(data, size);
  if (const std::optional<std::string> tag = GeneratorTag(html)) {
    FUZZ_CHECK(html.find(*tag) != std::string_view::npos);
    FUZZ_CHECK(TrimBlanks(*tag) == *tag);
  }
  return 0;
}

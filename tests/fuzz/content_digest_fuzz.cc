// The content digest on arbitrary bytes: it never fails, and a page gives the same digest
// each time it is read, with or without its images and videos read beside it.
#include <cstdint>

#include "engine/pages/page_head.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const PageHead alone = ReadPage(html, PageReads{.digest = true});
  const PageHead with_media = ReadPage(html, PageReads{.media = true, .digest = true});
  FUZZ_CHECK(alone.digest && with_media.digest && *alone.digest == *with_media.digest);
  return 0;
}

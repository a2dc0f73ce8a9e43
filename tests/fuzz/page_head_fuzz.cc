// The page head on arbitrary bytes: parsing in prefixes gives what parsing the whole text
// gives, wherever the first prefix ends (and where it is guessed from the text); and refresh
// contents never fail.
#include <cstdint>

#include "engine/pages/page_head.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  if (size == 0) return 0;
  // The first byte sets where the first prefix ends, so that cuts fall everywhere.
  const std::size_t first_prefix = 1 + data[0] % 64;
  const std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);
  const PageHead whole = ReadPageHead(html, kPageHeadLimit);
  const PageHead in_prefixes = ReadPageHead(html, first_prefix);
  FUZZ_CHECK(whole.noindex == in_prefixes.noindex);
  FUZZ_CHECK(whole.canonical == in_prefixes.canonical);
  FUZZ_CHECK(whole.refresh_url == in_prefixes.refresh_url);
  FUZZ_CHECK(whole.base == in_prefixes.base);
  FUZZ_CHECK(whole.lang == in_prefixes.lang && whole.alternates == in_prefixes.alternates &&
             whole.images == in_prefixes.images);
  const PageHead guessed = ReadPageHead(html);
  FUZZ_CHECK(whole.noindex == guessed.noindex && whole.canonical == guessed.canonical &&
             whole.refresh_url == guessed.refresh_url && whole.base == guessed.base);
  RefreshUrl(html);
  return 0;
}

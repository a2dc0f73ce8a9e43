// The head alone, the media and the content's digest read in one pass over a page's tokens, on
// arbitrary bytes: where the pass answers, it answers what the parser's tree gives, but for
// the one reading chosen otherwise (an attribute named twice, the second time with no
// value).
#include <cstdint>

#include "engine/pages/html_tokens.h"
#include "engine/pages/page_head.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view html = fuzz::AsText(data, size);
  const PageReads reads{.media = true, .digest = true};
  const PageHead read = ReadPage(html, reads);
  // Every tag of the page, raw text read as tags too: more than the pass reads.
  HtmlTokenizer tokens(html);
  HtmlToken token;
  while (tokens.Next(token)) {
  }
  if (tokens.passed_repeated_bare_attribute()) return 0;
  FUZZ_CHECK(read == ReadPageByTree(html, reads));
  FUZZ_CHECK(ReadPage(html, true) == ReadPageByTree(html, {.media = true}));
  FUZZ_CHECK(ReadPageHead(html) == ReadPageHeadByTree(html));
  return 0;
}

// The load's decoding on arbitrary bytes: the result is always valid UTF-8 with CR LF
// line ends, and saving it again gives back the bytes read, line ends as CR LF and a final
// one added; the pane's line ends convert there and back.
#include <cstdint>

#include "platform/sitemap_file.h"
#include "platform/text_encoding.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view bytes = fuzz::AsText(data, size);
  const DecodedText decoded = DecodeSitemapFile(bytes);
  FUZZ_CHECK(IsValidUtf8(decoded.text));
  // The bytes as a save gives them back: CR LF line ends, and one at the end.
  std::string expected;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      expected += "\r\n";
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      expected += bytes[i];
    }
  }
  if (expected.empty() || expected.back() != '\n') expected += "\r\n";
  FUZZ_CHECK(EncodeSitemapFile(decoded.text, decoded.encoding) == expected);
  FUZZ_CHECK(CrLfText(PaneText(decoded.text)) == decoded.text ||
             decoded.text.find("\xE2\x80\xA8") != std::string::npos ||
             decoded.text.find("\xE2\x80\xA9") != std::string::npos);
  return 0;
}

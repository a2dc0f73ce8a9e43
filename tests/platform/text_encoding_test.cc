/*
 * Checks UTF-8 validation, conversion from Windows-1252 and escaping for a terminal on bytes
 * written as escapes, with the validator also judging what the conversion makes of each of the 256
 * byte values.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(TextEncodingTest, IsValidUtf8RejectsMalformedSequences) {
  // The NUL case states its length, since a string built from the bare literal would end at the
  // NUL and be empty.
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {std::string("\0", 1), true},
      {"\xE9", false},              // Latin-1 byte
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xC3\x28", false},          // bad continuation
      {"\x80", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TextEncodingTest, Windows1252MapsEveryByte) {
  EXPECT_EQ(Windows1252ToUtf8("A\x80\x92\x9F\xA0\xE9\xFF"),
            "A\xE2\x82\xAC\xE2\x80\x99\xC5\xB8\xC2\xA0\xC3\xA9\xC3\xBF");
  // Windows-1252 gives these two bytes no character, so each becomes the control of the same
  // number: 0x81 turns into U+0081, written C2 81.
  EXPECT_EQ(Windows1252ToUtf8("\x81\x8D"), "\xC2\x81\xC2\x8D");
  for (int b = 0; b < 256; ++b) {
    EXPECT_TRUE(IsValidUtf8(Windows1252ToUtf8(std::string(1, static_cast<char>(b))))) << b;
  }
}

TEST(TextEncodingTest, ControlCharactersAndBrokenUtf8AreEscapedForTheTerminal) {
  // Escaping goes byte by byte: U+009B is valid UTF-8 but a control, so both its bytes are written
  // out.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain \xC3\xA9 \xE2\x80\x99", "plain \xC3\xA9 \xE2\x80\x99"},
      {"tab\there", "tab\\x09here"},
      {"\x7f\r\n", "\\x7f\\x0d\\x0a"},
      {"\xC2\x9B", "\\xc2\\x9b"},  // U+009B, the 8-bit CSI
      {"\xE9t\xE9", "\\xe9t\\xe9"},
      {"cut \xE2\x80", "cut \\xe2\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForTerminal(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace crear

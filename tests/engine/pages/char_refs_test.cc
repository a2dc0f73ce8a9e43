#include "engine/pages/char_refs.h"

#include <gtest/gtest.h>

#include <string>

namespace crear {
namespace {

TEST(CharRefsTest, DecodesAsTheParserDoesInTextAndInValues) {
  struct Case {
    const char* after;  // the text just past "&"
    bool in_attribute;
    std::size_t taken;
    const char* text;
  };
  const Case cases[] = {
      {"amp;x", false, 4, "&"},
      {"AMP;", false, 4, "&"},
      {"eacute;", false, 7, "\xc3\xa9"},
      {"eacute", false, 6, "\xc3\xa9"},      // a legacy name needs no ";"
      {"notin;", false, 6, "\xe2\x88\x89"},  // the longest name
      {"notit;", false, 3, "\xc2\xac"},      // else the longest legacy one
      {"notit;", true, 0, ""},               // but not before a letter in a value
      {"copy=1", true, 0, ""},               // nor before "="
      {"copy=1", false, 4, "\xc2\xa9"},
      {"amp", true, 3, "&"},  // at the value's end
      {"bogus;", false, 0, ""},
      {"CounterClockwiseContourIntegral;", false, 32, "\xe2\x88\xb3"},
      {"#39;", false, 4, "'"},
      {"#x27", false, 4, "'"},  // the ";" may be left out
      {"#X41;", false, 5, "A"},
      {"#128;", false, 5, "\xe2\x82\xac"},  // windows-1252's euro
      {"#x81;", false, 5, "\xc2\x81"},      // a hole in windows-1252 stays
      {"#0;", false, 3, "\xef\xbf\xbd"},
      {"#xD800;", false, 7, "\xef\xbf\xbd"},
      {"#x110000;", false, 9, "\xef\xbf\xbd"},
      // Past 32 bits the digits wrap, as the parser reads them.
      {"#99999999999;", false, 13, "\xef\xbf\xbd"},
      {"#4294967297;", false, 12, "\x01"},
      {"#3333333333;", false, 12, "U"},
      {"#x80000041;", false, 11, "A"},
      {"#1;", false, 3, "\x01"},
      {"#x1F600;", false, 8, "\xf0\x9f\x98\x80"},
      {"#;", false, 0, ""},
      {"#x;", false, 0, ""},
      {"#", false, 0, ""},
      {" amp;", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    std::string out;
    EXPECT_EQ(DecodeCharRef(c.after, {.in_attribute = c.in_attribute}, out), c.taken);
    EXPECT_EQ(out, c.text);
  }
}

TEST(CharRefsTest, TheQuoteThatEndsAValueStandsForNoReference) {
  std::string out;
  EXPECT_EQ(DecodeCharRef("\"x", {.in_attribute = true, .allowed = '"'}, out), 0u);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace crear

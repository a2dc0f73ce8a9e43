/*
 * Pins percent-encoding with one table of raw and encoded text, working on bytes, so the
 * three-byte euro sign gives three escapes.
 */
#include "engine/urls/percent_encoding.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

// Valid escapes are kept, so a file literally named "%41.html" looks already encoded; a caller
// holding raw names must escape "%" first.
TEST(PercentEncodingTest, PercentEncodeEscapesEveryByteOutsideTheKeptSet) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"http://a.b/x-y_z.~!$&'()*+,;=:@/", "http://a.b/x-y_z.~!$&'()*+,;=:@/"},
      {"a b", "a%20b"},
      {"\xE2\x80\x99", "%E2%80%99"},  // right single quotation mark
      {"\xE2\x82\xAC", "%E2%82%AC"},  // euro sign
      {"\xE9", "%E9"},                // a name that is not UTF-8
      {"\t", "%09"},
      {"\x7F", "%7F"},
      {std::string("a\0b", 3), "a%00b"},
      {"100%.html", "100%25.html"},
      {"%41.html", "%41.html"},
      {"%4", "%254"},
      {"%zz", "%25zz"},
      {"%", "%25"},
      {"q?.html", "q%3F.html"},
      {"\"<>\\^`{|}#[]", "%22%3C%3E%5C%5E%60%7B%7C%7D%23%5B%5D"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace crear

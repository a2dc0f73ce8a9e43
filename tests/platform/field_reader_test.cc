#include "platform/field_reader.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(FieldReaderTest, ReadAllFieldsEndsEveryFieldWithCrLf) {
  const struct {
    std::string input;
    std::string fields;
  } cases[] = {
      {"", ""},
      {"abc", "abc\r\n"},
      {"a,b", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\nc", "a\r\nb\r\nc\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},  // an empty line is one empty field
      {"a,\r\n", "a\r\n\r\n"},
      {"   lead, trail  ", "lead\r\ntrail  \r\n"},
      {"\t tab", "\t tab\r\n"},  // only blanks are skipped
      {"\"q,uoted\" tail,next", "q,uoted\r\nnext\r\n"},
      {"\"two\r\nlines\"", "two\r\nlines\r\n"},
      {"\"open to the end", "open to the end\r\n"},
      {"x\"y\"z", "x\"y\"z\r\n"},  // a quote inside a field is an ordinary character
      {"  ", "\r\n"},
      {"<META HTTP-EQUIV=\"Refresh\" CONTENT=0>", "<META HTTP-EQUIV=\"Refresh\" CONTENT=0>\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllFields(c.input), c.fields) << "input: " << c.input;
  }
}

TEST(FieldReaderTest, StopsAtTheEndWithoutReadingPastIt) {
  const std::string text = "a,";
  FieldReader reader(std::string_view(text.data(), 1));  // only "a" belongs to the input
  ASSERT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadField(), "a");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadField(), "");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace crear

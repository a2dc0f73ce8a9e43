#include "app/cli_report.h"

#include <gtest/gtest.h>

#include <string>

namespace crear {
namespace {

TEST(CliReportTest, ControlCharactersAndBrokenUtf8AreEscapedForTheTerminal) {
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

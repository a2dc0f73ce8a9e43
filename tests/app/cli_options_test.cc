#include "app/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crear {
namespace {

// What the parser says of bad usage; the command line puts its name before it and exits 2.
TEST(CliOptionsTest, AValueAnOptionDoesNotTakeIsNamedWithWhatItTakes) {
  const struct {
    std::vector<std::string> args;
    std::string error_starts;
  } cases[] = {
      {{"--on-error", "retry"}, "--on-error: takes abort, ignore or skip, not 'retry'"},
      {{"-o", ""}, "--output: takes a file name, not ''"},
      {{"--priority", "1.5"}, "--priority: takes a number"},
      {{"--lastmod", "ctime"}, "--lastmod: takes mtime, git, none, page or content"},
      {{"--redirects", "all"}, "--redirects: takes built-in or any, not 'all'"},
      {{"--server", "http://x", "--dir"}, "--dir: 1 required TEXT missing"},
      // The site given twice: one of the two is a mistake, not the last one right.
      {{"--server", "http://x", "--server=http://y"}, "--server: given 2 times; give it once"},
      {{"--dir", "a", "--dir", "b", "--dir=c"}, "--dir: given 3 times; give it once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CliOptions options;
    const std::optional<std::string> error = ParseOptions(c.args, options);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind(c.error_starts, 0), 0u) << *error;
  }
}

}  // namespace
}  // namespace crear

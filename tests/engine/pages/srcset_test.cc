#include "engine/pages/srcset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace crear {
namespace {

TEST(SrcsetTest, TheLargestCandidateOfASrcset) {
  const struct {
    const char* srcset;
    std::optional<std::string_view> largest;
  } cases[] = {
      {"a.png", "a.png"},
      {"a.png 1x, b.png 3x, c.png 2x", "b.png"},
      {"small.jpg 480w, big.jpg 1080w, mid.jpg 800w", "big.jpg"},
      {"  a.png  1.5x ,b.png", "a.png"},  // no descriptor is 1x
      {"x.png 2x, y.png 100w", "y.png"},  // a width says more than a density
      {"a,b.png 2x, c.png", "a,b.png"},   // a URL may hold a comma
      {"a.png, b.png,", "a.png"},         // a URL's trailing commas are no part of it
      {"a.png 2x, b.png 2x", "a.png"},    // the first of equals
      {"a.png 100w 2x, b.png -3x", "a.png"},
      {"", std::nullopt},
      {" , ,", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LargestCandidate(c.srcset), c.largest) << c.srcset;
}

}  // namespace
}  // namespace crear

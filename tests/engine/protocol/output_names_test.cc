#include "engine/protocol/output_names.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(OutputNamesTest, AChildIsNamedAfterItsIndexWithItsNumberBeforeTheExtensions) {
  EXPECT_EQ(ChildName("/w/sitemap.xml", 3), "/w/sitemap-3.xml");
  EXPECT_EQ(ChildName("/w/sitemap.xml.gz", 3), "/w/sitemap-3.xml.gz");
  EXPECT_EQ(ChildName("/w/map", 1), "/w/map-1");
}

}  // namespace
}  // namespace crear

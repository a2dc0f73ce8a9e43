// Tests of engine/run_tally.{h,cc}, through the engine that runs it.
#include "engine/run/run_tally.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/engine_fixture.h"

namespace crear {
namespace {

using namespace engine_test;
using RunTallyTest = SitemapEngineTest;

TEST_F(RunTallyTest, ReportsUrlsLongerThanTheProtocolAllows) {
  RecordingObserver observer;
  SitemapEngine engine(op_, fs_.Factory(), {.observer = &observer});
  const std::string name(2048 - std::string(kBase).size() - 1 - 5, 'n');  // URL of 2,048
  Add("/site/" + name + ".html");
  Add("/site/" + name + "x.html");
  engine.CrearSiteMap();
  ASSERT_EQ(observer.long_urls.size(), 1u);
  EXPECT_EQ(observer.long_urls[0].first, "/site/" + name + "x.html");
  EXPECT_EQ(observer.long_urls[0].second, 2049u);
  EXPECT_EQ(engine.stats().long_urls, 1u);
}

}  // namespace
}  // namespace crear

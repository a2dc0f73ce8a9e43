// Tests of engine/site_url.{h,cc}: the URL a site is served at.
#include "engine/site_url.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(SiteUrlTest, HostsBeyondAsciiTakeTheirAsciiFormOrAreRefused) {
  EXPECT_EQ(WithAsciiHost("http://www.caf\xC3\xA9.cat/a"), "http://www.xn--caf-dma.cat/a");
  EXPECT_EQ(WithAsciiHost("HTTP://WWW.Example.CAT:80/x"),
            "HTTP://WWW.Example.CAT:80/x");  // as typed
  EXPECT_EQ(WithAsciiHost("http://[::1]:8080/"), "http://[::1]:8080/");
  EXPECT_EQ(WithAsciiHost("http://caf\xC3.cat/"), std::nullopt);  // no UTF-8: no name
  EXPECT_EQ(WithAsciiHost(std::string("http://caf\xC3\xA9\0x.cat/", 19)), std::nullopt);
  EXPECT_EQ(SiteUrlProblem("http://caf\xC3.cat/"), "has a host with no ASCII form (IDNA)");
  EXPECT_EQ(SiteUrlProblem("http://www.caf\xC3\xA9.cat"), "");
  EXPECT_TRUE(SameSite("http://www.caf\xC3\xA9.cat/a", "HTTP://WWW.XN--CAF-DMA.CAT:80/b"));
  EXPECT_FALSE(SameSite("http://www.caf\xC3\xA9.cat/a", "http://www.cafe.cat/a"));
}

}  // namespace
}  // namespace crear

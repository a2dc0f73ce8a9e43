// Tests of engine/site_url.{h,cc}: the URL a site is served at.
#include "engine/urls/site_url.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

// Just the host is rewritten; the path after it is copied. A host that cannot be converted gives
// nullopt, not the input.
TEST(SiteUrlTest, HostsBeyondAsciiTakeTheirAsciiFormOrAreRefused) {
  EXPECT_EQ(WithAsciiHost("http://www.caf\xC3\xA9.cat/a"), "http://www.xn--caf-dma.cat/a");
  // An ASCII host keeps its capitals and even its default port, so the result is not a normal form
  // to compare sites by; SameSite is for that.
  EXPECT_EQ(WithAsciiHost("HTTP://WWW.Example.CAT:80/x"),
            "HTTP://WWW.Example.CAT:80/x");  // as typed
  EXPECT_EQ(WithAsciiHost("http://[::1]:8080/"), "http://[::1]:8080/");
  EXPECT_EQ(WithAsciiHost("http://caf\xC3.cat/"), std::nullopt);  // no UTF-8: no name
  // The explicit length of 19 carries the NUL into the string. Without it the text would end after
  // the accented letter and hold a valid host.
  EXPECT_EQ(WithAsciiHost(std::string("http://caf\xC3\xA9\0x.cat/", 19)), std::nullopt);
  // U+00A0 maps to a blank, which no host holds.
  EXPECT_EQ(WithAsciiHost("http://OOO\xC2\xA0/"), std::nullopt);
  EXPECT_EQ(SiteUrlProblem("http://caf\xC3.cat/"),
            "has a host with no ASCII form (IDNA: string encoding error)");
  EXPECT_EQ(SiteUrlProblem("http://www.caf\xC3\xA9.cat"), "");
  // Paths do not count, nor does letter case, and port 80 is the default for http, so these two
  // match.
  EXPECT_TRUE(SameSite("http://www.caf\xC3\xA9.cat/a", "HTTP://WWW.XN--CAF-DMA.CAT:80/b"));
  EXPECT_FALSE(SameSite("http://www.caf\xC3\xA9.cat/a", "http://www.cafe.cat/a"));
}

// Checks run on the decoded and mapped host, so "%5C" is reported as a backslash and U+00A0 as
// byte 0x20. A port is judged by its value: leading zeros are fine, and 00000000000000080 is 80.
TEST(SiteUrlTest, AuthoritiesThatNameNoReachableHostAreRefusedNamingThePart) {
  const struct {
    const char* url;
    // A phrase that starts with "has" and names the offending part, or empty when the authority is
    // acceptable.
    const char* problem;
  } cases[] = {
      {"http://www.example.cat", ""},
      {"http://www.example.cat.:8080/a", ""},         // the root's dot, a port
      {"https://r3---sn-4g5e.googlevideo.com/", ""},  // hyphens as browsers take them
      {"http://my_host.example.cat/", ""},
      {"http://127.0.0.1:1/", ""},
      {"http://[::1]:65535/", ""},
      {"http://www.xn--caf-dma.cat/", ""},
      {"http://www.caf\xC3\xA9.cat/", ""},
      {"http://x.cat:/", ""},  // an empty port is none
      {"http://x.cat:99999/", "has port 99999, outside 1 to 65535"},
      {"http://x.cat:0/", "has port 0, outside 1 to 65535"},
      {"http://x.cat:00000000000000080/", ""},
      {"http://x.cat:8o/", "has a port '8o' that is not a number"},
      {"http://[::1]x/", "has something after its IP literal"},
      {"http://[::g]/", "has an IP literal '[::g]' that is not an IPv6 address"},
      {"http://[::1/", "has an IP literal with no closing ']'"},
      {"http://:80/", "has no host"},
      {"http://a..b/", "has an empty label in its host"},
      {"http://.cat/", "has an empty label in its host"},
      {"http://x.cat../", "has an empty label in its host"},
      {"http://www.example.cat\\evil.com/", "has a host holding '\\', which no host may hold"},
      {"http://www.example.cat%5Cevil.com/", "has a host holding '\\', which no host may hold"},
      {"http://%61.cat/", ""},  // an escaped letter is the letter
      {"http://x^y.cat/", "has a host holding '^', which no host may hold"},
      {"http://caf\xC3\xA9%20.cat/", "has a host holding byte 0x20, which no host may hold"},
      {"http://OOO\xC2\xA0/", "has a host holding byte 0x20, which no host may hold"},
      {"http://xn--zz.cat/",
       "has a host label 'xn--zz' that IDNA refuses (string contains invalid punycode data)"},
      {"http://XN--abc.cat/",
       "has a host label 'XN--abc' that IDNA refuses (domain label has "
       "character forbidden in non-transitional mode (TR46))"},
      {"http://a\xE2\x80\x8F.cat/",
       "has a host with no ASCII form (IDNA: string contains a disallowed character)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AuthorityProblem(c.url), c.problem) << c.url;
    // The site's own URL takes the same rule.
    if (*c.problem != '\0') {
      // Rows with an empty problem are skipped, so this test does not claim that SiteUrlProblem
      // accepts them.
      EXPECT_EQ(SiteUrlProblem(c.url), c.problem) << c.url;
    }
  }
  // One character over the DNS limit of 63 for a label.
  const std::string long_label(64, 'a');
  EXPECT_EQ(AuthorityProblem("http://" + long_label + ".cat/"),
            "has a host label of 64 characters; at most 63");
  std::string long_name;
  // 64 times 4 characters plus "cat" make 259. Each label has just three, so only the limit on the
  // whole name can refuse it.
  for (int i = 0; i < 64; ++i) long_name += "abc.";
  EXPECT_EQ(AuthorityProblem("http://" + long_name + "cat/"),
            "has a host of 259 characters; at most 253");
}

}  // namespace
}  // namespace crear

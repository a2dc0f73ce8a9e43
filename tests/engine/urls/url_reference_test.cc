/*
 * Checks how references are resolved against a base URL, when two URLs count as the same page, and
 * where the authority ends. The first two are tables, one of exact targets and one of pairs that
 * must or must not match.
 */
#include "engine/urls/url_reference.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

// A reference with its own scheme is taken as it stands, so "http:g" is not read as relative.
// Surplus ".." stops at the root, and dots in a query or fragment are left alone. "%2f" is not a
// separator, so "%2e%2e%2fg" is one segment and climbs nowhere.
TEST(UrlReferenceTest, ResolvesAsTheRfcExamplesSay) {
  // RFC 3986, section 5.4, with its base.
  constexpr char kBase[] = "http://a/b/c/d;p?q";
  const struct {
    const char* reference;
    const char* target;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
      // An escaped dot is a dot: "%2e%2e" is "..", as browsers read it.
      {"%2e%2e/g", "http://a/b/g"},
      {".%2E/%2e/g", "http://a/b/g"},
      {"/x/%2e%2e%2fg", "http://a/x/..%2fg"},
      // HTML's stray white space around and inside an href.
      {"  g\n/h\t ", "http://a/b/c/g/h"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveReference(kBase, c.reference), c.target) << c.reference;
  // A base without a path still needs a slash before the reference, or the host would read "ag".
  EXPECT_EQ(ResolveReference("http://a", "g"), "http://a/g");
}

TEST(UrlReferenceTest, ComparableUrlsOfOnePageAreEqual) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"HTTP://WWW.Example.CAT/a.html", "http://www.example.cat/a.html", true},
      {"http://www.example.cat:80/a.html", "http://www.example.cat/a.html", true},
      {"https://www.example.cat:443/", "https://www.example.cat", true},
      {"http://www.example.cat/a.html#top", "http://www.example.cat/a.html", true},
      {"http://www.example.cat/blog/index.html", "http://www.example.cat/blog/", true},
      {"http://www.example.cat/index.htm", "http://www.example.cat/", true},
      {"http://www.example.cat/%7Euser/caf%c3%a9", "http://www.example.cat/~user/caf\xC3\xA9",
       true},
      {"http://www.example.cat/a/./b/../c.html", "http://www.example.cat/a/c.html", true},
      {"http://www.example.cat/a/%2E%2e/c.html", "http://www.example.cat/c.html", true},
      {"http://www.example.cat:/a.html", "http://www.example.cat/a.html", true},
      {"http://www.example.cat/A.html", "http://www.example.cat/a.html", false},
      {"https://www.example.cat/a.html", "http://www.example.cat/a.html", false},
      {"http://example.cat/a.html", "http://www.example.cat/a.html", false},
      {"http://www.example.cat:8080/a.html", "http://www.example.cat/a.html", false},
      {"http://www.example.cat/blog", "http://www.example.cat/blog/", false},
      {"http://www.example.cat/myindex.html", "http://www.example.cat/", false},
      {"http://www.example.cat/a.html?x=1", "http://www.example.cat/a.html", false},
      {"http://www.example.cat/a%2Fb", "http://www.example.cat/a/b", false},
  };
  for (const auto& c : cases) {
    // Only equality is tested, so the form that ComparableUrl returns may change as long as both
    // sides change alike.
    EXPECT_EQ(ComparableUrl(c.a) == ComparableUrl(c.b), c.same) << c.a << " vs " << c.b;
  }
}

// Offsets count from the start of the URL, scheme included, and 0 stands for no authority found.
TEST(UrlReferenceTest, TheAuthorityEndsAtThePathQueryOrFragment) {
  EXPECT_EQ(AuthorityEnd("http://[::1]:8080/a"), 17u);
  EXPECT_EQ(AuthorityEnd("no scheme"), 0u);
  EXPECT_EQ(AuthorityEnd("://x"), 0u);
}

}  // namespace
}  // namespace crear

#include "engine/urls/item_url.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";

TEST(ItemUrlTest, RelativeWebPathRemovesTheRootFromTheStartOnly) {
  const struct {
    const char* file;
    const char* root;
    const char* web_path;
  } cases[] = {
      {"/srv/site/index.html", "/srv/site", "/index.html"},
      // The folder's own text elsewhere in the path stays.
      {"public/publications/index.html", "public", "/publications/index.html"},
      {"/srv/site/site/site.html", "/srv/site", "/site/site.html"},
      {"./a.html", ".", "/a.html"},
      {"./docs/v1.2/a.html", ".", "/docs/v1.2/a.html"},
      {"/a.html", "/", "/a.html"},
      // Nothing else changes: a "\" and a leading blank belong to the names.
      {"/srv/site/a\\b.html", "/srv/site", "/a\\b.html"},
      {"/srv/site/ lead.html", "/srv/site", "/ lead.html"},
      {"/elsewhere/a.html", "/srv/site", "/elsewhere/a.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(RelativeWebPath(c.file, c.root), c.web_path) << c.file;
}

TEST(ItemUrlTest, NamesTheServerWouldMapElsewhereAreEscaped) {
  const struct {
    const char* web_path;
    const char* url;
  } cases[] = {
      {"/pct%41.html", "http://www.example.cat/pct%2541.html"},
      {"/100%.html", "http://www.example.cat/100%25.html"},
      {"/a\\b.html", "http://www.example.cat/a%5Cb.html"},
      {"/ lead.html", "http://www.example.cat/%20lead.html"},
      {"/trail.html ", "http://www.example.cat/trail.html%20"},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemUrl(kBase, c.web_path), c.url) << c.web_path;
}

TEST(ItemUrlTest, TheServersSchemeAndAuthorityStayAsTyped) {
  const struct {
    const char* server;
    const char* url;
  } cases[] = {
      {"http://[::1]:8080", "http://[::1]:8080/a.html"},
      {"https://user@host.example:8443/", "https://user@host.example:8443/a.html"},
      {" http://www.example.cat/ ", "http://www.example.cat/a.html"},
      // The server's own path keeps a valid "%XX" and escapes the rest.
      {"http://x.example/caf%C3%A9/", "http://x.example/caf%C3%A9/a.html"},
      {"http://x.example/my site", "http://x.example/my%20site/a.html"},
      {"http://x.example/100%", "http://x.example/100%25/a.html"},
      {"www.example.cat", "www.example.cat/a.html"},
      // A port colon with no port names none.
      {"http://x.example:", "http://x.example/a.html"},
      {"http://[::1]:/", "http://[::1]/a.html"},
      // A host beyond ASCII in the form browsers give it; its path as any path.
      {"http://www.caf\xC3\xA9.cat", "http://www.xn--caf-dma.cat/a.html"},
      {"https://M\xC3\xBCnchen.de:8080/f\xC3\xBCr/",
       "https://xn--mnchen-3ya.de:8080/f%C3%BCr/a.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemUrl(c.server, "/a.html"), c.url) << c.server;
}

TEST(ItemUrlTest, BuildCorrectWebPathJoinsWithOneSlash) {
  const std::string b = kBase;
  const struct {
    std::string base;
    std::string file;
    std::string url;
  } cases[] = {
      {b, "/index.htm", b + "/index.htm"},
      {b + "/", "/index.htm", b + "/index.htm"},
      {b, "index.htm", b + "/index.htm"},
      {"  " + b + "/ ", "/index.htm", b + "/index.htm"},
      {"   ", "/index.htm", "/index.htm"},
      {b, "//a.htm", b + "//a.htm"},
      {b, " /a.htm", b + "/ /a.htm"},  // the relative path is never trimmed
      {b, "/a.htm  ", b + "/a.htm  "},
      {b, "", b + "/"},
      {"", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCorrectWebPath(c.base, c.file), c.url) << c.base << " + " << c.file;
  }
}

}  // namespace
}  // namespace crear

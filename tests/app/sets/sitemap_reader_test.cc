// Tests of app/sets/sitemap_reader.{h,cc}: what a set written by anyone gives, its children
// found by one rule, and every file bounded as the protocol bounds it.
#include "app/sets/sitemap_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sets/sitemap_files.h"
#include "engine/protocol/protocol.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

std::string Urlset(const std::vector<std::string>& locs) {
  std::string text =
      "<?xml version='1.0' encoding='UTF-8'?>\n<urlset "
      "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
  for (const std::string& loc : locs) {
    text += "<url><loc>" + loc + "</loc><lastmod>2020-01-01</lastmod></url>\n";
  }
  return text + "</urlset>\n";
}

std::string Index(const std::vector<std::string>& locs) {
  std::string text =
      "<?xml version='1.0' encoding='UTF-8'?>\n<sitemapindex "
      "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\n";
  for (const std::string& loc : locs) text += "<sitemap><loc>" + loc + "</loc></sitemap>\n";
  return text + "</sitemapindex>\n";
}

// What reading the set at `path` gave: each page "LOC LASTMOD", then each problem.
std::vector<std::string> ReadSet(const std::string& path) {
  std::vector<std::string> got;
  ReadSitemapSet(
      path,
      [&](std::string_view loc, std::string_view lastmod) {
        got.push_back(std::string(loc) + " " + std::string(lastmod));
      },
      [&](const std::string& problem) { got.push_back("! " + problem); });
  return got;
}

// A generator's index at the site's root names its children by their paths below it; one
// beside the index is found by its name; none is opened outside the index's folder.
TEST(SitemapReaderTest, AnIndexsChildrenAreFoundBelowItsFolderOrBesideIt) {
  TempDir dir;
  dir.Write("secret.xml", Urlset({"http://x.example/secret"}));
  dir.Write("site/en/sitemap.xml", Urlset({"http://x.example/en/a"}));
  dir.Write("site/ca/sitemap.xml.gz", Gzip(Urlset({"http://x.example/ca/a"})));
  dir.Write("site/beside.xml", "http://x.example/b\r\n\r\nhttp://x.example/c\n");
  dir.Write("site/inner.xml", Index({"http://x.example/en/sitemap.xml"}));
  ASSERT_EQ(symlink((dir / "secret.xml").c_str(), (dir / "site/out.xml").c_str()), 0);
  dir.Write("site/sitemap.xml",
            Index({"http://x.example/en/sitemap.xml", "http://x.example/ca/sitemap.xml.gz",
                   "http://x.example/sub/beside.xml", "http://x.example/%2E%2E/secret.xml",
                   "http://x.example/out.xml", "http://x.example/sitemap.xml",
                   "http://x.example/inner.xml", "http://x.example/none.xml"}));
  const std::string index = dir / "site/sitemap.xml";
  EXPECT_EQ(ReadSet(index),
            (std::vector<std::string>{
                "http://x.example/en/a 2020-01-01",
                "http://x.example/ca/a 2020-01-01",
                "http://x.example/b ",
                "http://x.example/c ",
                "! " + index +
                    " names sitemap 'http://x.example/%2E%2E/secret.xml', which names "
                    "a path that leaves the index's folder; not opened",
                "! " + index +
                    " names sitemap 'http://x.example/out.xml', which names a file "
                    "that a link takes out of the index's folder; not opened",
                "! " + index +
                    " names sitemap 'http://x.example/sitemap.xml', which is the "
                    "index itself",
                "! " + dir / "site/inner.xml" + " is an index inside an index",
                "! " + index +
                    " names sitemap 'http://x.example/none.xml', which is not "
                    "beside the index (no file " +
                    dir / "site/none.xml" + ")",
            }));
  EXPECT_TRUE(ReadSet(dir / "site/nothing.xml").empty());  // a first run
}

// No file costs more than the protocol's bytes, however it is compressed, and what is cut
// or is no sitemap says so, with what could be read before.
TEST(SitemapReaderTest, AFileIsReadNoFurtherThanTheProtocolAllows) {
  TempDir dir;
  const std::string whole = Urlset({"http://x.example/a", "http://x.example/b"});
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> pages;
    std::string problem;  // "" when read whole
  } cases[] = {
      {"plain", whole, {"http://x.example/a", "http://x.example/b"}, ""},
      {"gzip", Gzip(whole), {"http://x.example/a", "http://x.example/b"}, ""},
      {"gzip cut short", Gzip(whole).substr(0, 40), {}, "cannot be read: not whole gzip data"},
      {"XML cut short",
       whole.substr(0, whole.find("<url><loc>http://x.example/b")),
       {"http://x.example/a"},
       "is cut short or not well-formed XML"},
      {"a gzip bomb",
       Gzip(std::string(kMaxBytes + 10, ' ')),
       {},
       "holds more than the protocol's 52428800 bytes once decompressed"},
      {"plain and too big",
       std::string(kMaxBytes + 1, '\n'),
       {},
       "holds more than the protocol's 52428800 bytes"},
      {"another document", "<html><body>hello</body></html>", {}, "is not a sitemap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("s.xml", c.bytes);
    std::vector<std::string> pages;
    const SitemapFileRead read = ReadSitemapFile(
        path, [&](std::string_view loc, std::string_view) { pages.emplace_back(loc); }, nullptr);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_FALSE(read.missing);
  }
  // Anything but a regular file is not opened, so that a named pipe cannot stall the run.
  const std::string fifo = dir / "fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadSitemapFile(
                fifo, [](std::string_view, std::string_view) {}, nullptr)
                .problem,
            "cannot be read: not a regular file");
}

}  // namespace
}  // namespace crear

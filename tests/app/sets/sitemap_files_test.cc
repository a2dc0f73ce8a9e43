#include "app/sets/sitemap_files.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/gunzip.h"

namespace crear {
namespace {

const std::string kHead =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n<urlset xmlns='http://www.sitemaps.org/schemas/"
    "sitemap/0.9'>\r\n";
const std::string kTail = "</urlset>\r\n";

std::string Entry(int i) {
  return "<url><loc>http://x.example/" + std::to_string(i) + "</loc><lastmod>2020-01-0" +
         std::to_string(1 + i % 9) + "T00:00:00Z</lastmod></url>\r\n";
}

std::string Sitemap(int entries) {
  std::string text = kHead;
  for (int i = 0; i < entries; ++i) text += Entry(i);
  return text + kTail;
}

TEST(SitemapFilesTest, IndexListsEachChildWithItsNewestDate) {
  const std::string index = SitemapIndex({"http://x.example/s-1.xml", "http://x.example/s-2.xml"},
                                         {NewestLastmod(Sitemap(3)), NewestLastmod(kHead + kTail)},
                                         "http://www.sitemaps.org/schemas/sitemap/0.9");
  EXPECT_EQ(index,
            "<?xml version='1.0' encoding='UTF-8'?>\r\n<sitemapindex "
            "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\r\n"
            "<sitemap><loc>http://x.example/s-1.xml</loc><lastmod>2020-01-03T00:00:00Z</lastmod>"
            "</sitemap>\r\n<sitemap><loc>http://x.example/s-2.xml</loc></sitemap>\r\n"
            "</sitemapindex>\r\n");
}

TEST(SitemapFilesTest, GzipRoundTrip) {
  for (const std::string& text : {std::string(), Sitemap(1000), std::string(100'000, '\0')}) {
    EXPECT_EQ(Gunzip(Gzip(text)), text);
  }
}

// A file too big to hold is compressed as it is made: whatever the pieces, the bytes are
// those of the whole, so that a streamed run writes what a run holding its text does.
TEST(SitemapFilesTest, GzipFedInPiecesGivesTheBytesOfTheWhole) {
  const std::string text = Sitemap(40'000);  // a few MB: more than zlib's window and buffers
  const std::string whole = Gzip(text);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65'537},
                                  std::size_t{1} << 20, text.size()}) {
    SCOPED_TRACE(piece);
    GzipStream stream;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      stream.Add(std::string_view(text).substr(at, piece), out);
    }
    stream.End(out);
    EXPECT_EQ(out, whole);
  }
}

}  // namespace
}  // namespace crear

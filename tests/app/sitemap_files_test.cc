#include "app/sitemap_files.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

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

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(SitemapFilesTest, SplitsAtEitherLimitKeepingTheFrame) {
  const struct {
    int entries;
    std::uint64_t max_entries, max_bytes;
    std::vector<std::size_t> sizes;  // entries in each file
  } cases[] = {
      {10, 10, 1 << 20, {10}},  // exactly at the limit: one file
      {11, 10, 1 << 20, {10, 1}},
      {25, 10, 1 << 20, {10, 10, 5}},
      {0, 10, 1 << 20, {0}},
      // Room for the frame and four entries (0 stands for that size below).
      {9, 100, 0, {4, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string text = Sitemap(c.entries);
    const std::uint64_t max_bytes =
        c.max_bytes != 0 ? c.max_bytes : kHead.size() + kTail.size() + 4 * Entry(0).size();
    const std::vector<std::string> files = SplitSitemap(text, c.max_entries, max_bytes);
    ASSERT_EQ(files.size(), c.sizes.size());
    std::string joined;
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(Count(files[i], "<url>"), c.sizes[i]);
      EXPECT_EQ(files[i].rfind(kHead, 0), 0u);
      EXPECT_EQ(files[i].substr(files[i].size() - kTail.size()), kTail);
      if (files.size() > 1) {
        EXPECT_LE(files[i].size(), max_bytes);
      }
      joined += files[i].substr(kHead.size(), files[i].size() - kHead.size() - kTail.size());
    }
    EXPECT_EQ(kHead + joined + kTail, text);
  }
  EXPECT_EQ(SplitSitemap(Sitemap(50'000)).size(), 1u);
  EXPECT_EQ(SplitSitemap(Sitemap(50'001)).size(), 2u);
}

TEST(SitemapFilesTest, IndexListsEachChildWithItsNewestDate) {
  const std::string index =
      SitemapIndex({"http://x.example/s-1.xml", "http://x.example/s-2.xml"},
                   {Sitemap(3), kHead + kTail}, "http://www.sitemaps.org/schemas/sitemap/0.9");
  EXPECT_EQ(index,
            "<?xml version='1.0' encoding='UTF-8'?>\r\n<sitemapindex "
            "xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\r\n"
            "<sitemap><loc>http://x.example/s-1.xml</loc><lastmod>2020-01-03T00:00:00Z</lastmod>"
            "</sitemap>\r\n<sitemap><loc>http://x.example/s-2.xml</loc></sitemap>\r\n"
            "</sitemapindex>\r\n");
  EXPECT_EQ(ChildName("/w/sitemap.xml", 3), "/w/sitemap-3.xml");
  EXPECT_EQ(ChildName("/w/sitemap.xml.gz", 3), "/w/sitemap-3.xml.gz");
  EXPECT_EQ(ChildName("/w/map", 1), "/w/map-1");
}

TEST(SitemapFilesTest, GzipRoundTrip) {
  for (const std::string& text : {std::string(), Sitemap(1000), std::string(100'000, '\0')}) {
    EXPECT_EQ(Gunzip(Gzip(text), "x"), text);
  }
  EXPECT_THROW(Gunzip("not gzip", "x"), Failure);
  EXPECT_THROW(Gunzip(Gzip(Sitemap(10)).substr(0, 20), "x"), Failure);
}

}  // namespace
}  // namespace crear

/*
 * Fetches a published sitemap set over HTTP into a local folder and checks what was kept, what was
 * asked for and how the fetch ended. Most tests script a loopback server's answers, call
 * FetchEarlierSet and compare its ending, its failure text and the requests the server saw. The
 * first one also reads the fetched copy back with ReadSitemapSet, as an index whose children lie
 * on disk. The size test swaps the real client for one that sends too much.
 */
#include "app/sets/earlier_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sets/sitemap_reader.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

class EarlierSetTest : public testing::Test {
 protected:
  // Keeps a proxy set in the environment from taking the requests meant for the loopback server.
  void SetUp() override { setenv("no_proxy", "127.0.0.1", 1); }
  const std::unique_ptr<HttpClient> client_ = MakeCurlClient("crear-sitemap/test");
};

std::string Urlset(const std::vector<std::string>& urls) {
  std::string xml =
      "<?xml version='1.0'?><urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>";
  for (const std::string& url : urls) xml += "<url><loc>" + url + "</loc></url>";
  return xml + "</urlset>";
}

TEST_F(EarlierSetTest, AnIndexIsFetchedWithItsChildrenFromTheSitesHostAlone) {
  // Starts without answers because the index must hold the server's own address, known once it is
  // up. Restart then supplies the answers, and base has to stay valid across it.
  LoopbackHttp site({});
  const std::string base = site.Url("");
  const std::string index =
      "<?xml version='1.0'?><sitemapindex xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"
      "<sitemap><loc>" +
      base +
      "/en/sitemap-1.xml</loc></sitemap>"
      "<sitemap><loc>https://elsewhere.example/sitemap-2.xml</loc></sitemap>"
      "<sitemap><loc>" +
      base + "/../../etc/sitemap-3.xml</loc></sitemap></sitemapindex>";
  // One answer for each expected request, in order: the redirect, the index, its one acceptable
  // child, the dates.
  site.Restart({{301, "Location: " + base + "/new/sitemap.xml\r\n"},
                {200, "", index},
                {200, "", Urlset({base + "/a.html", base + "/b.html"})},
                {200, "", "dates"}});
  const FetchFolder folder;
  const FetchedSet set =
      FetchEarlierSet(*client_, base + "/sitemap.xml", base + "/sitemap.xml.dates", folder);
  ASSERT_EQ(set.ending, FetchedSet::Ending::kFetched) << set.failure;
  std::vector<std::string> targets;
  for (const auto& request : site.requests()) targets.push_back(request.target);
  // A redirection within the host followed; a child elsewhere, or outside the folder, never
  // asked for.
  EXPECT_EQ(targets, (std::vector<std::string>{"/sitemap.xml", "/new/sitemap.xml",
                                               "/en/sitemap-1.xml", "/sitemap.xml.dates"}));
  std::vector<std::string> read;
  std::vector<std::string> problems;
  ReadSitemapSet(
      set.file, [&read](std::string_view loc, std::string_view) { read.emplace_back(loc); },
      [&problems](const std::string& problem) { problems.push_back(problem); });
  EXPECT_EQ(read, (std::vector<std::string>{base + "/a.html", base + "/b.html"}));
  EXPECT_EQ(problems.size(), 2u);  // the two children that were not fetched
  ASSERT_TRUE(set.dates);
  EXPECT_EQ(Slurp(*set.dates), "dates");
  // A second folder is made and destroyed next; the first must survive that, so the two cannot
  // share a directory.
  const std::string kept = folder.path();
  { const FetchFolder gone_with_it; }
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(EarlierSetTest, A404IsAFirstPublicationAndAnythingElseAFailure) {
  LoopbackHttp site({LoopbackHttp::Answer{404}});
  const std::string base = site.Url("");
  const FetchFolder folder;
  EXPECT_EQ(FetchEarlierSet(*client_, base + "/sitemap.xml", std::nullopt, folder).ending,
            FetchedSet::Ending::kNotPublished);
  // Published, but no dates: none.
  site.Restart({{200, "", Urlset({base + "/a.html"})}, {404}});
  // A 404 for the dates does not undo the fetch of the sitemap: the ending stays kFetched and
  // dates is empty.
  FetchedSet set = FetchEarlierSet(*client_, base + "/sitemap.xml", base + "/d", folder);
  EXPECT_EQ(set.ending, FetchedSet::Ending::kFetched);
  EXPECT_FALSE(set.dates);
  // Hosts are compared as written, so localhost counts as off 127.0.0.1. The last redirect points
  // to itself, and its single answer serves each hop until the limit of 5 ends the loop.
  const struct {
    LoopbackHttp::Answer answer;
    std::string failure;
  } cases[] = {
      {{503}, base + "/sitemap.xml answered 503"},
      {{302, "Location: http://localhost:1/sitemap.xml\r\n"},
       base + "/sitemap.xml redirects to 'http://localhost:1/sitemap.xml', off the site's host "
              "127.0.0.1"},
      {{301, "Location: " + base + "/sitemap.xml\r\n"},
       base + "/sitemap.xml redirects more than 5 times"},
  };
  for (const auto& c : cases) {
    site.Restart({c.answer});
    set = FetchEarlierSet(*client_, base + "/sitemap.xml", std::nullopt, folder);
    EXPECT_EQ(set.ending, FetchedSet::Ending::kFailed);
    EXPECT_EQ(set.failure, c.failure);
  }
}

// Answers every GET with more bytes than a sitemap may hold, in pieces.
class EndlessClient final : public HttpClient {
 public:
  HttpAnswer Post(const HttpRequest&) override { return {}; }
  HttpAnswer Get(const HttpRequest&, const std::function<bool(std::string_view)>& take) override {
    const std::string piece(1 << 20, 'x');
    // 200 pieces of 1 MiB are four times the 50 MiB bound, yet finite: a fetch that failed to stop
    // would end in status 200 and fail the test, not hang.
    for (int i = 0; i < 200; ++i) {
      // A false from take ends the transfer. The test expects the size message and not "stopped",
      // so the fetch's own reason must win over the client's.
      if (!take(piece)) return HttpAnswer{.failure = "stopped"};
    }
    return HttpAnswer{.status = 200};
  }
};

// The server stands ready to answer 200, so the failure can come only from the time check, which
// has to precede the first request.
TEST_F(EarlierSetTest, NoFileIsAskedForOnceTheTimeAllowedRanOut) {
  LoopbackHttp site({LoopbackHttp::Answer{200}});
  const FetchFolder folder;
  const FetchedSet set = FetchEarlierSet(*client_, site.Url("/sitemap.xml"), std::nullopt, folder,
                                         std::chrono::milliseconds(0));
  EXPECT_EQ(set.ending, FetchedSet::Ending::kFailed);
  EXPECT_EQ(set.failure,
            "the 0 s allowed for the published set ran out before " + site.Url("/sitemap.xml"));
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(EarlierSetTest, AFileIsNeverKeptPastTheProtocolsBound) {
  EndlessClient endless;
  const FetchFolder folder;
  const FetchedSet set =
      FetchEarlierSet(endless, "http://x.example/sitemap.xml", std::nullopt, folder);
  EXPECT_EQ(set.ending, FetchedSet::Ending::kFailed);
  EXPECT_EQ(set.failure, "http://x.example/sitemap.xml holds more than 52428800 bytes");
  // Fifty pieces fill the bound exactly, 50 x 1048576 = 52428800, and the next one exceeds it.
  // That piece must be refused before it is written, not after.
  EXPECT_LE(std::filesystem::file_size(folder.path() + "/sitemap.xml"), 52428800u);
}

}  // namespace
}  // namespace crear

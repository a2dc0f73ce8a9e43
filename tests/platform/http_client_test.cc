/*
 * Runs the curl-backed client against a loopback server that plays back a scripted list of
 * answers, one for each request in turn. The fixture gives each test its own client, and the
 * checks read both the returned HttpAnswer and the requests the server recorded. An exchange that
 * completes carries its status, even 404 or 307; one that breaks off has status 0 and a text in
 * failure.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/loopback_http.h"

namespace crear {
namespace {

// No proxy of the machine's stands between a test and its loopback server.
class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override { setenv("no_proxy", "127.0.0.1", 1); }
  const std::unique_ptr<HttpClient> client_ = MakeCurlClient("crear-sitemap/test");
};

TEST_F(HttpClientTest, PostsTheBodyAndReadsTheAnswer) {
  // The body check below holds only while kHttpBodyKept is at most 10,000; a larger limit needs a
  // longer body here.
  LoopbackHttp server({{202, "Retry-After: 7\r\n", std::string(10'000, 'b')}});
  const HttpAnswer answer =
      client_->Post({server.Url(), "application/json; charset=utf-8", "{\"a\":1}"});
  EXPECT_EQ(answer.status, 202);
  EXPECT_EQ(answer.failure, "");
  EXPECT_EQ(answer.retry_after, "7");
  EXPECT_EQ(answer.body, std::string(kHttpBodyKept, 'b'));  // the rest read and dropped
  ASSERT_EQ(server.requests().size(), 1u);
  const LoopbackHttp::Request request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/indexnow");
  EXPECT_EQ(request.body, "{\"a\":1}");
  EXPECT_NE(request.headers.find("Content-Type: application/json; charset=utf-8\r\n"),
            std::string::npos);
  EXPECT_NE(request.headers.find("User-Agent: crear-sitemap/test\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, GetsABodyInPiecesOnlyFromA200AndStopsWhereTold) {
  const std::string big(300'000, 'x');
  LoopbackHttp server({{200, "", big}, {404, "", "<h1>Not Found</h1>"}, {200, "", big}});
  std::string got;
  const auto take = [&got](std::string_view piece) {
    got.append(piece);
    return true;
  };
  HttpAnswer answer = client_->Get({.url = server.Url("/sitemap.xml")}, take);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(got, big);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/sitemap.xml");
  // A 404's page is none of the file's.
  got.clear();
  answer = client_->Get({.url = server.Url("/sitemap.xml")}, take);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(got, "");
  // Told to stop, the exchange ends without a status.
  std::size_t pieces = 0;
  // The first piece makes the count 1, and 1 < 2 asks for more; the second makes it 2 and stops.
  // The body must be big enough to arrive in several pieces.
  answer = client_->Get({.url = server.Url("/sitemap.xml")},
                        [&pieces](std::string_view) { return ++pieces < 2; });
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.failure, "the answer is larger than allowed");
  EXPECT_EQ(pieces, 2u);
}

TEST_F(HttpClientTest, FollowsNoRedirectionButSaysWhereTo) {
  LoopbackHttp server({{307, "Location: /elsewhere\r\n"}});
  const HttpAnswer answer = client_->Post({server.Url(), "text/plain", "x"});
  EXPECT_EQ(answer.status, 307);
  // The header gives only a path; location comes back resolved against the URL of the request.
  EXPECT_EQ(answer.location, server.Url("/elsewhere"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, NoAnswerWithinTheTimeLimitIsAFailureWithoutStatus) {
  LoopbackHttp server({LoopbackHttp::Answer{.hang = true}});
  const HttpAnswer answer =
      client_->Post({server.Url(), "text/plain", "x", std::chrono::milliseconds(200)});
  EXPECT_EQ(answer.status, 0);
  // The first letter is left out so that "Timed out" and "timed out" both match.
  EXPECT_NE(answer.failure.find("imed out"), std::string::npos) << answer.failure;
}

TEST_F(HttpClientTest, OtherSchemesAndClosedPortsAreFailures) {
  // The first two fail by their scheme, the last because nothing is expected to listen on port 1.
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://127.0.0.1:1/x"}) {
    SCOPED_TRACE(url);
    const HttpAnswer answer = client_->Post({url, "text/plain", "x"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_FALSE(answer.failure.empty());
  }
}

}  // namespace
}  // namespace crear

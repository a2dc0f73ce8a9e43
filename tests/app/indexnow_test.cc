/*
 * Drives PushToIndexNow through two kinds of HttpClient and checks the outcome it returns. The
 * fixture's tests send real requests to a scripted loopback server, which records what arrived;
 * the whole-time test uses an in-memory client that moves a clock of its own with each answer. In
 * both, waits are recorded in a vector and not slept, so back-off of many seconds costs no test
 * time. The last tests call RetryAfter and NewIndexNowKey directly, with a fixed present where
 * dates matter.
 */
#include "app/indexnow.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "tests/support/loopback_http.h"

namespace crear {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The index in each URL makes it distinct, so a test can tell by value, not only by count, which
// URLs went out and in what order.
std::vector<std::string> Urls(std::size_t count) {
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < count; ++i) urls.push_back("https://x.cat/" + std::to_string(i));
  return urls;
}

// A push to `server` whose waits are counted, not slept.
IndexNowPush PushTo(const LoopbackHttp& server, std::vector<milliseconds>& waits) {
  IndexNowPush push;
  push.endpoint = server.Url();
  push.host = "x.cat";
  push.key = "0123456789abcdef";
  push.key_location = "https://x.cat/0123456789abcdef.txt";
  // Held by reference: `waits` must outlive the returned push and every call made with it.
  push.wait = [&waits](milliseconds time) { waits.push_back(time); };
  push.now = [] { return std::time_t{1'800'000'000}; };
  return push;
}

class IndexNowTest : public testing::Test {
 protected:
  // libcurl takes proxies from the environment, so a proxy set on the machine could otherwise
  // catch the loopback requests. The final 1 replaces a value already set.
  void SetUp() override { setenv("no_proxy", "127.0.0.1", 1); }
  const std::unique_ptr<HttpClient> client_ = MakeCurlClient("crear-sitemap/test");
};

TEST_F(IndexNowTest, BatchesOfTenThousandInTheProtocolsJson) {
  LoopbackHttp server({{202}, {200}});
  std::vector<milliseconds> waits;
  // One more than a full batch, so the split shows at its edge: 10,000 URLs in the first request
  // and the single urls[10'000] in the second.
  const std::vector<std::string> urls = Urls(10'001);
  const PushOutcome outcome = PushToIndexNow(*client_, PushTo(server, waits), urls);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.pushed, 10'001u);
  EXPECT_EQ(outcome.requests, 2u);
  EXPECT_TRUE(outcome.not_pushed.empty());
  const std::vector<LoopbackHttp::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const nlohmann::json first = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(first["host"], "x.cat");
  EXPECT_EQ(first["key"], "0123456789abcdef");
  EXPECT_EQ(first["keyLocation"], "https://x.cat/0123456789abcdef.txt");
  EXPECT_EQ(first["urlList"].size(), 10'000u);
  EXPECT_EQ(first["urlList"][0], urls[0]);
  EXPECT_EQ(nlohmann::json::parse(requests[1].body)["urlList"],
            nlohmann::json::array({urls[10'000]}));
  // The header is matched up to its line end, so anything added after the charset would fail.
  EXPECT_NE(requests[0].headers.find("Content-Type: application/json; charset=utf-8\r\n"),
            std::string::npos);
}

TEST_F(IndexNowTest, EachAnswerOfTheEndpoint) {
  using Answer = LoopbackHttp::Answer;
  // A script shorter than the exchange repeats its last answer: the lone 503 serves all five
  // tries, with waits of 1, 2, 4 and 8 s between them. A refusal leaves earlier batches counted:
  // of 10,005 URLs, the first 10,000 are taken with 202, the 403 stops the second batch, and 5
  // remain.
  const struct {
    const char* what;
    std::vector<Answer> script;
    std::size_t urls;
    // Counts retries and followed redirections too: the 307 case needs two for its one URL.
    std::size_t requests;
    std::size_t pushed;
    std::vector<milliseconds> waits;
    std::string failure;  // a part of it; empty: none
  } cases[] = {
      {"429 asks to wait, longer than the back-off",
       {{429, "Retry-After: 3\r\n"}, {202}},
       3,
       2,
       3,
       {seconds(3)},
       ""},
      {"Retry-After as an HTTP date",
       {{429, "Retry-After: Fri, 15 Jan 2027 08:00:10 GMT\r\n"}, {200}},
       1,
       2,
       1,
       {seconds(10)},
       ""},
      {"5xx tried again, the back-off doubling, then given up",
       {{503}},
       2,
       5,
       0,
       {seconds(1), seconds(2), seconds(4), seconds(8)},
       "answered 503; gave up after 5 tries"},
      {"a wait past the time left is not waited",
       {{429, "Retry-After: 600\r\n"}},
       2,
       1,
       0,
       {},
       "answered 429 Too Many Requests; gave up rather than wait 600 s more (at most 120 s"},
      {"403: the key refused, nothing more sent",
       {{202}, {403, "", "Key not valid\nmore"}},
       10'005,
       2,
       10'000,
       {},
       "answered 403 Forbidden: the key is not valid (its file "
       "https://x.cat/0123456789abcdef.txt is not there, or does not hold the key) (\"Key not "
       "valid\")"},
      {"422: URLs not of the host", {{422}}, 1, 1, 0, {}, "answered 422 Unprocessable Entity"},
      {"400", {{400}}, 1, 1, 0, {}, "answered 400 Bad Request"},
      {"a redirection on the endpoint's host is followed",
       {{307, "Location: /v2/indexnow\r\n"}, {200}},
       1,
       2,
       1,
       {},
       ""},
      {"a redirection to another host is not",
       {{308, "Location: https://elsewhere.example/indexnow\r\n"}},
       1,
       1,
       0,
       {},
       "sends the push to another host (https://elsewhere.example/indexnow); not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so its script starts afresh and its request count holds this
    // case's alone.
    LoopbackHttp server(c.script);
    std::vector<milliseconds> waits;
    IndexNowPush push = PushTo(server, waits);
    push.now = [] { return std::time_t{1'800'000'000}; };  // Fri, 15 Jan 2027 08:00:00 GMT
    const std::vector<std::string> urls = Urls(c.urls);
    const PushOutcome outcome = PushToIndexNow(*client_, push, urls);
    EXPECT_EQ(outcome.requests, c.requests);
    // Compares the count the push reports with what really reached the server.
    EXPECT_EQ(server.requests().size(), c.requests);
    EXPECT_EQ(outcome.pushed, c.pushed);
    EXPECT_EQ(waits, c.waits);
    // An empty string is found in any text, so a case that expects no failure has to compare for
    // equality.
    if (c.failure.empty()) {
      EXPECT_EQ(outcome.failure, "");
    } else {
      EXPECT_NE(outcome.failure.find(c.failure), std::string::npos) << outcome.failure;
    }
    // What was not taken is kept whole, in its order.
    EXPECT_EQ(
        outcome.not_pushed,
        std::vector<std::string>(urls.begin() + static_cast<std::ptrdiff_t>(c.pushed), urls.end()));
  }
}

TEST_F(IndexNowTest, AnAnswerSlowerThanTheTimeLimitIsTriedAgainThenGivenUp) {
  LoopbackHttp server({LoopbackHttp::Answer{.hang = true}});
  std::vector<milliseconds> waits;
  IndexNowPush push = PushTo(server, waits);
  // This limit is really waited out, once per try, so it is kept short; two tries leave one
  // recorded back-off of 1 s.
  push.time_limit = milliseconds(200);
  push.attempts = 2;
  const PushOutcome outcome = PushToIndexNow(*client_, push, Urls(1));
  EXPECT_EQ(outcome.requests, 2u);
  EXPECT_EQ(waits, std::vector<milliseconds>{seconds(1)});
  EXPECT_NE(outcome.failure.find("no answer from " + server.Url()), std::string::npos)
      << outcome.failure;
  EXPECT_NE(outcome.failure.find("gave up after 2 tries"), std::string::npos);
  EXPECT_EQ(outcome.not_pushed.size(), 1u);
}

// An endpoint of the test's own, on a clock of the test's own: each answer takes `takes`.
class SlowEndpoint final : public HttpClient {
 public:
  SlowEndpoint(HttpAnswer answer, milliseconds takes) : answer_(std::move(answer)), takes_(takes) {}
  // The answer comes back whatever the limit asked for, so a 9 s answer still succeeds under a 6 s
  // limit. Time moves here alone: waits that the test records do not advance `now`.
  HttpAnswer Post(const HttpRequest& request) override {
    limits.push_back(request.time_limit);
    now += takes_;
    return answer_;
  }
  std::chrono::steady_clock::time_point now{};
  // One element per request, so its size is also the number of requests made.
  std::vector<milliseconds> limits;

 private:
  HttpAnswer answer_;
  milliseconds takes_;
};

TEST(IndexNowWholeTimeTest, APushStopsAtItsWholeTimeAndARefusedCertificateIsNotTriedAgain) {
  IndexNowPush push;
  push.endpoint = "https://api.example/indexnow";
  push.host = "x.cat";
  // One URL per request, so URLs pushed and requests answered can be counted alike.
  push.batch = 1;
  std::vector<milliseconds> waits;
  push.wait = [&waits](milliseconds time) { waits.push_back(time); };
  {
    // 9 s an answer, a minute in all: the seventh request is given only the 6 s left.
    SlowEndpoint endpoint(HttpAnswer{.status = 202}, seconds(9));
    // The clock refers to this scope's endpoint, so each later scope must set it again before
    // pushing.
    push.clock = [&endpoint] { return endpoint.now; };
    push.whole_limit = seconds(60);
    const std::vector<std::string> urls = Urls(25);
    const PushOutcome outcome = PushToIndexNow(endpoint, push, urls);
    // Six answers take 54 s and leave 6 s of 60; the seventh ends at 63 s, past the limit, so 18
    // of the 25 URLs remain.
    EXPECT_EQ(outcome.pushed, 7u);
    EXPECT_EQ(endpoint.limits.size(), 7u);
    EXPECT_EQ(endpoint.limits.back(), seconds(6));
    EXPECT_NE(outcome.failure.find("gave up after 60 s, the most a push may take"),
              std::string::npos)
        << outcome.failure;
    EXPECT_EQ(outcome.not_pushed.size(), 18u);
    EXPECT_EQ(outcome.not_pushed.front(), urls[7]);
  }
  {
    // A wait past the whole time is not waited.
    SlowEndpoint endpoint(HttpAnswer{.status = 503}, seconds(1));
    push.clock = [&endpoint] { return endpoint.now; };
    push.whole_limit = seconds(5);
    const PushOutcome outcome = PushToIndexNow(endpoint, push, Urls(1));
    // The answers end at 1, 2 and 3 s. After the third, 2 s are left and the next back-off would
    // be 4 s, so it is not begun. Since `waits` was not cleared, this also shows that the scope
    // above waited for nothing.
    EXPECT_EQ(waits, (std::vector<milliseconds>{seconds(1), seconds(2)}));
    EXPECT_NE(outcome.failure.find("answered 503; gave up after 5 s"), std::string::npos)
        << outcome.failure;
  }
  {
    waits.clear();
    SlowEndpoint endpoint(
        HttpAnswer{.failure = "SSL certificate problem: self-signed certificate", .lasting = true},
        milliseconds(10));
    push.clock = [&endpoint] { return endpoint.now; };
    // The 5 s limit set above still holds and the answer takes 10 ms, so it is `lasting`, not lack
    // of time, that ends the push after one request.
    const PushOutcome outcome = PushToIndexNow(endpoint, push, Urls(1));
    EXPECT_EQ(outcome.requests, 1u);
    EXPECT_TRUE(waits.empty());
    EXPECT_NE(outcome.failure.find("self-signed certificate"), std::string::npos);
  }
}

TEST(IndexNowRetryAfterTest, SecondsOrAnHttpDate) {
  const std::time_t now = 1'800'000'000;  // Fri, 15 Jan 2027 08:00:00 GMT
  EXPECT_EQ(RetryAfter("120", now), seconds(120));
  EXPECT_EQ(RetryAfter(" 0 ", now), seconds(0));
  EXPECT_EQ(RetryAfter("Fri, 15 Jan 2027 08:01:00 GMT", now), seconds(60));
  // A date gone by means no wait, which differs from the nullopt given for text that cannot be
  // read.
  EXPECT_EQ(RetryAfter("Fri, 15 Jan 2027 07:00:00 GMT", now), seconds(0));  // past
  // Signs, fractions and a date without its time are refused whole, not read in part.
  for (const char* bad : {"", "-1", "soon", "1.5", "Fri, 15 Jan 2027"}) {
    EXPECT_EQ(RetryAfter(bad, now), std::nullopt) << bad;
  }
}

TEST(IndexNowKeyTest, FreshKeysAreHexAndDiffer) {
  const std::string a = NewIndexNowKey(), b = NewIndexNowKey();
  EXPECT_EQ(a.size(), 32u);
  // Lower-case digits only: an upper-case A to F would fail here.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace crear

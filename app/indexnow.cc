/*
 * Sends URLs to an IndexNow endpoint in batches, makes keys for it, and reads back the list of
 * URLs still to push. PushToIndexNow takes the batches in order: IndexNowBody builds each one's
 * JSON, the client posts it, and the status decides between the next batch, a redirection, a wait
 * and another try, or the end. The time waited is summed over the whole push, while tries,
 * redirections and the doubling wait start afresh with each batch. Failures of a push come back in
 * PushOutcome, whereas NewIndexNowKey throws and ReadNotPushed reports through its second
 * argument.
 */
#include "app/indexnow.h"

#include <sys/random.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/cli_report.h"
#include "engine/site_url.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/real_file_system.h"
#include "platform/text.h"

namespace crear {
namespace {

// The name of a status an endpoint answers, and what IndexNow means by it.
std::string StatusText(long status, const IndexNowPush& push) {
  switch (status) {
    case 400:
      return "400 Bad Request: the request is not in the protocol's form";
    case 403:
      return "403 Forbidden: the key is not valid (its file " + push.key_location +
             " is not there, or does not hold the key)";
    case 422:
      return "422 Unprocessable Entity: URLs that are not of the host " + push.host +
             ", or the key's location does not fit them";
    case 429:
      return "429 Too Many Requests";
    default:
      return std::to_string(status);
  }
}

// What the endpoint said besides its status, for a message: its first line, shortened.
std::string Excerpt(std::string_view body) {
  body = TrimAsciiSpace(body);
  // For a body of one line find_first_of gives npos, so the 200 bytes are then the bound.
  body = body.substr(0, std::min(body.find_first_of("\r\n"), std::size_t{200}));
  if (body.empty()) return {};
  return " (\"" + EscapeForTerminal(body) + "\")";
}

// Status 0 stands for no answer at all. Other 4xx answers are final, since the same request would
// be sent again.
bool TriedAgain(long status) { return status == 0 || status == 429 || status >= 500; }

}  // namespace

std::string IndexNowBody(const IndexNowPush& push, const std::string* first, std::size_t count) {
  nlohmann::json body = {{"host", push.host},
                         {"key", push.key},
                         {"keyLocation", push.key_location},
                         {"urlList", nlohmann::json::array()}};
  nlohmann::json& list = body["urlList"];
  for (std::size_t i = 0; i < count; ++i) list.push_back(first[i]);
  // Bytes that are not UTF-8 are written as U+FFFD rather than refused.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::chrono::seconds> RetryAfter(std::string_view header, std::time_t now) {
  header = TrimAsciiSpace(header);
  long long seconds = 0;
  const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  // The number must fill the header: "120" gives 120 s, while "120s", "-5" or an overflowing
  // number goes on to the date format and ends as none.
  if (error == std::errc() && end == header.data() + header.size() && seconds >= 0) {
    return std::chrono::seconds(seconds);
  }
  // An HTTP date: "Fri, 25 Dec 2026 10:00:00 GMT".
  std::tm when{};
  const std::string text(header);
  const char* rest = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
  if (rest == nullptr || *rest != '\0') return std::nullopt;
  // timegm reads the fields as UTC, which GMT means here; mktime would shift them by the local
  // time zone.
  const std::time_t at = timegm(&when);
  return std::chrono::seconds(at > now ? at - now : 0);
}

PushOutcome PushToIndexNow(HttpClient& client, const IndexNowPush& push,
                           const std::vector<std::string>& urls) {
  PushOutcome outcome;
  std::chrono::milliseconds waited{0};
  const auto wait = [&push](std::chrono::milliseconds time) {
    if (push.wait) return push.wait(time);
    std::this_thread::sleep_for(time);
  };
  const auto now = [&push] { return push.now ? push.now() : std::time(nullptr); };
  // A batch of 0 would leave `at` where it is, and the loop below would never end.
  const std::size_t batch = std::max<std::size_t>(push.batch, 1);
  std::size_t at = 0;
  // Sends the batch from `at`; the failure that stopped it, or empty.
  const auto send = [&](std::size_t count) -> std::string {
    HttpRequest request{push.endpoint, "application/json; charset=utf-8",
                        IndexNowBody(push, urls.data() + at, count), push.time_limit};
    std::chrono::milliseconds next_wait = push.first_wait;
    int redirections = 0;
    for (int attempt = 1;; ++attempt) {
      const HttpAnswer answer = client.Post(request);
      ++outcome.requests;
      const long status = answer.status;
      if (status == 200 || status == 202) return {};
      if (status >= 300 && status < 400 && answer.location) {
        // Compared with the configured endpoint, not with the last URL, so a chain of redirections
        // cannot drift to another host.
        if (!SameSite(*answer.location, push.endpoint)) {
          return push.endpoint + " sends the push to another host (" + *answer.location +
                 "); not followed";
        }
        if (++redirections > 5) return push.endpoint + " redirects the push again and again";
        // Later tries of this batch go straight to the new URL; the next batch starts from the
        // endpoint again.
        request.url = *answer.location;
        --attempt;  // a redirection is no try
        continue;
      }
      const std::string said = status == 0 ? "no answer from " + request.url + ": " + answer.failure
                                           : request.url + " answered " + StatusText(status, push) +
                                                 Excerpt(answer.body);
      if (!TriedAgain(status)) return said;
      // With 5 attempts there are at most four waits: 1, 2, 4 and 8 s by default, 15 s in all.
      if (attempt >= push.attempts) {
        return said + "; gave up after " +
               Counted(static_cast<std::uint64_t>(attempt), "try", "tries");
      }
      std::chrono::milliseconds time = next_wait;
      if (answer.retry_after) {
        if (const auto asked = RetryAfter(*answer.retry_after, now()); asked && *asked > time) {
          time = *asked;
        }
      }
      // Checked before waiting: with 15 s waited and a bound of 120, a Retry-After of 105 is still
      // waited and 106 ends the push. The message rounds up, so 1500 ms reads as 2 s.
      if (waited + time > push.most_waited) {
        return said + "; gave up rather than wait " + std::to_string((time.count() + 999) / 1000) +
               " s more (at most " + std::to_string(push.most_waited.count() / 1000) + " s in all)";
      }
      wait(time);
      waited += time;
      next_wait *= 2;
    }
  };
  while (at < urls.size()) {
    const std::size_t count = std::min(batch, urls.size() - at);
    std::string failure = send(count);
    if (!failure.empty()) {
      outcome.failure = std::move(failure);
      // The failed batch is listed whole, with all after it, so `pushed` and `not_pushed` together
      // account for every URL.
      outcome.not_pushed.assign(urls.begin() + static_cast<std::ptrdiff_t>(at), urls.end());
      return outcome;
    }
    outcome.pushed += count;
    at += count;
  }
  return outcome;
}

std::string NewIndexNowKey() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so it is called until
  // the buffer is full.
  while (got < sizeof bytes) {
    const ssize_t read = getrandom(bytes + got, sizeof bytes - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      throw Failure(errno, "IndexNow", std::string("no random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(read);
  }
  std::string key;
  for (const unsigned char byte : bytes) AppendHexByte(key, byte, false);
  return key;
}

std::string NotPushedListOf(const std::string& file) { return file + ".indexnow"; }

std::vector<std::string> ReadNotPushed(const std::string& list, std::string* problem) {
  problem->clear();
  std::string text;
  try {
    RealFileSystem fs;
    const std::unique_ptr<ReadableFile> file = OpenIfPresent(fs, list);
    if (!file) return {};
    // One byte past the bound tells a list that just fits from one that is longer.
    text = file->ReadUpTo(kMaxNotPushed + 1);
  } catch (const Failure& failure) {
    *problem = failure.info().Description;
    return {};
  }
  if (text.size() > kMaxNotPushed) {
    // Cut after the last whole line, since half a URL would be pushed as a wrong one. With no line
    // break, npos + 1 is 0 and nothing is kept.
    text.resize(text.rfind('\n', kMaxNotPushed) + 1);
    *problem = list + " holds more than " + std::to_string(kMaxNotPushed) +
               " bytes; the URLs past them are not pushed";
  }
  std::vector<std::string> urls;
  ForEachLine(text, [&urls](std::string_view line) {
    line = TrimAsciiSpace(line);
    if (!line.empty()) urls.emplace_back(line);
  });
  return urls;
}

}  // namespace crear

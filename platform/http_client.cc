/*
 * Carries out each POST or GET on a curl handle of its own and reports the outcome as an
 * HttpAnswer. Both methods go through one routine, where the presence of a body receiver selects
 * GET. While curl runs the transfer, its callbacks fill the answer or pass body pieces to the
 * caller. Afterwards the routine adds the status and redirect target, or replaces the whole answer
 * with a failure.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/text.h"

namespace crear {
namespace {

// Whether a failure of curl's would come again on a retry.
bool Lasting(CURLcode code) {
  // Timeouts and refused connections, among others, fall to the default and count as worth a
  // retry.
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:  // the certificate or its host name refused
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return true;
    default:
      return false;
  }
}

// What a GET's body goes to.
struct BodyTaker {
  // Borrowed from the caller of Get, and null for a POST, which installs OnBody instead.
  const std::function<bool(std::string_view)>* take;
  CURL* curl = nullptr;
  // Tells a refusal by `take` from other write errors, since curl reports both with the same code.
  bool stopped = false;
};

// Only a 200's body is handed on: a 404's page or a redirection's is none of the file's.
std::size_t OnTakenBody(char* data, std::size_t size, std::size_t count, void* to) {
  auto* taker = static_cast<BodyTaker*>(to);
  const std::size_t bytes = size * count;
  long status = 0;
  curl_easy_getinfo(taker->curl, CURLINFO_RESPONSE_CODE, &status);
  // Claiming the whole piece as consumed lets the transfer finish, so the caller still gets the
  // status.
  if (status != 200) return bytes;
  if (!(*taker->take)(std::string_view(data, bytes))) {
    taker->stopped = true;
    return 0;  // curl stops with CURLE_WRITE_ERROR
  }
  return bytes;
}

// curl's callbacks, filling the answer being received.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* to) {
  const std::size_t bytes = size * count;
  std::string& body = static_cast<HttpAnswer*>(to)->body;
  // With 4000 bytes kept and 1000 arriving, 96 are appended. The full 1000 must still be returned,
  // because a smaller count would make curl abort the exchange.
  if (body.size() < kHttpBodyKept) body.append(data, std::min(bytes, kHttpBodyKept - body.size()));
  return bytes;
}

// curl calls this once for each complete header line, status lines included.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* to) {
  auto* answer = static_cast<HttpAnswer*>(to);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  // A new status line starts the headers of another answer (after a 100 Continue).
  if (line.starts_with("HTTP/")) answer->retry_after.reset();
  constexpr std::string_view kName = "retry-after:";
  // Header names ignore case.
  if (line.size() <= kName.size() || !EqualsIgnoringCase(line.substr(0, kName.size()), kName)) {
    return bytes;
  }
  // Copied because `line` views curl's buffer, which is valid only during this call. If the header
  // is repeated, the last one wins.
  answer->retry_after = std::string(TrimAsciiSpace(line.substr(kName.size())));
  return bytes;
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(std::string user_agent) : user_agent_(std::move(user_agent)) {
    // Shared by all clients: the first one constructed initializes curl, and others constructed
    // meanwhile wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpAnswer Post(const HttpRequest& request) override { return Exchange(request, nullptr); }
  HttpAnswer Get(const HttpRequest& request,
                 const std::function<bool(std::string_view)>& take) override {
    return Exchange(request, &take);
  }

 private:
  // A POST of `request`, or with `take` a GET whose body goes there.
  HttpAnswer Exchange(const HttpRequest& request,
                      const std::function<bool(std::string_view)>* take) {
    HttpAnswer answer;
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
      answer.failure = "cannot start the HTTP client";
      return answer;
    }
    const std::string content_type = "Content-Type: " + request.content_type;
    curl_slist* headers = curl_slist_append(nullptr, content_type.c_str());
    // Sent at once: some servers never answer "Expect: 100-continue".
    headers = curl_slist_append(headers, "Expect:");
    // curl keeps only a pointer to this list, so it must outlive the transfer.
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> owned(headers, curl_slist_free_all);
    CURL* c = curl.get();
    // Starts empty because curl may fail without writing a message; the failure text then comes
    // from the code.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would be unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // curl reads 0 as no limit at all, not as an immediate timeout.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent_.c_str());
    BodyTaker taker{take, c};
    if (take == nullptr) {
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // curl does not copy the body, so `request` must stay unchanged until the transfer ends. The
      // explicit size below lets it contain zero bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnTakenBody);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &taker);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
      // Drops any partial body or header already received, so a failed exchange has status 0.
      answer = HttpAnswer{};
      answer.failure = taker.stopped      ? "the answer is larger than allowed"
                       : error[0] != '\0' ? error
                                          : curl_easy_strerror(code);
      answer.lasting = Lasting(code);
      return answer;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    // The string belongs to the handle, so it is copied before the handle is freed; it is null
    // without a redirection.
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      answer.location = location;
    }
    return answer;
  }

  const std::string user_agent_;
};

}  // namespace

HttpAnswer HttpClient::Get(const HttpRequest&, const std::function<bool(std::string_view)>&) {
  HttpAnswer answer;
  // Marked lasting since a retry would meet the same refusal.
  answer.failure = "this client cannot GET";
  answer.lasting = true;
  return answer;
}

std::unique_ptr<HttpClient> MakeCurlClient(const std::string& user_agent) {
  return std::make_unique<CurlClient>(user_agent);
}

}  // namespace crear

// Sending a request over HTTP: an interface, so that what speaks a web protocol can be
// tested without a network, and the real one, on libcurl.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace crear {

struct HttpRequest {
  std::string url;  // http or https only
  std::string content_type = {};
  std::string body = {};  // sent as a POST
  // The most the whole exchange may take, connection included.
  std::chrono::milliseconds time_limit = std::chrono::seconds(30);
};

struct HttpAnswer {
  long status = 0;  // 0: no answer came; `failure` says why
  std::string failure = {};
  // With no answer: the same request would fail the same way (a certificate refused, a
  // URL that is not one), so there is no point trying it again.
  bool lasting = false;
  std::string body = {};  // its first kHttpBodyKept bytes; the rest is read and dropped
  std::optional<std::string> retry_after = {};  // the Retry-After header, as written
  std::optional<std::string> location = {};     // with a redirection: where to, resolved
};

inline constexpr std::size_t kHttpBodyKept = 4096;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // POSTs `request` and waits for its answer. Follows no redirection: the caller decides.
  // Never throws but bad_alloc: a failure to connect, a refused certificate or the time
  // limit passing is an answer without a status. Used from one thread at a time.
  virtual HttpAnswer Post(const HttpRequest& request) = 0;
  // GETs `request.url` (its body unused), handing the answer's body to `take` in pieces
  // rather than keeping it; `take` answering false stops the exchange, an answer without
  // a status. Follows no redirection. Fails as Post. By default: no client that can.
  virtual HttpAnswer Get(const HttpRequest& request,
                         const std::function<bool(std::string_view piece)>& take);
};

// The client of libcurl: TLS certificates and host names verified, http and https alone, a
// proxy taken from the environment as curl takes it (http_proxy, https_proxy, no_proxy).
std::unique_ptr<HttpClient> MakeCurlClient(const std::string& user_agent);

}  // namespace crear

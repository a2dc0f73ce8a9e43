// A small HTTP server on the loopback, for the tests of what speaks to a web endpoint: it
// answers each request with the next answer of its script, and keeps what it was sent.
// Nothing it does leaves the machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace crear {

class LoopbackHttp {
 public:
  struct Answer {
    int status = 200;
    std::string headers = {};  // more header lines, each ending in "\r\n"
    std::string body = {};
    // Never answer: the connection is held until the client gives up, or the server ends.
    bool hang = false;
  };
  struct Request {
    std::string method;
    std::string target;   // "/indexnow"
    std::string headers;  // as sent, lines ending in "\r\n"
    std::string body;
  };

  // Listens on 127.0.0.1 at a port of the system's choosing. The answers go in order; past
  // the last, the last again.
  explicit LoopbackHttp(std::vector<Answer> script);
  ~LoopbackHttp();  // stops, and lets go of a connection held by a hanging answer
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  // From the next request on, `script` instead, from its first answer; the requests kept
  // so far are forgotten. For a server that stands for one site across several runs.
  void Restart(std::vector<Answer> script);

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path = "/indexnow") const;
  // The requests received so far, in order.
  std::vector<Request> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace crear

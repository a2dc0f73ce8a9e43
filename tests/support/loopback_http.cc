#include "tests/support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace crear {

struct LoopbackHttp::State {
  std::vector<Answer> script;
  int listener = -1;
  int stop[2] = {-1, -1};  // a pipe: written to end the server
  int port = 0;
  mutable std::mutex mutex;
  std::vector<Request> requests;
  std::size_t next = 0;  // the script's answer to the next request
  std::thread thread;

  void Serve();
  // Whether `fd` can be read before the server is told to stop.
  bool Readable(int fd) const {
    // The byte in the stop pipe is never read out, so once it is written every later call returns
    // false too, and Respond and then Serve unwind in turn.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    // A hang-up counts as readable, so that the caller goes on to recv and sees the end of the
    // connection there.
    return (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
  }
  void Respond(int client);
};

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    default:
      return "Status";
  }
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a client that has gone
// into a false result instead of a SIGPIPE that would kill the test process.
bool SendAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

void LoopbackHttp::State::Respond(int client) {
  std::string in;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  // The request line and headers, then as many bytes as Content-Length says.
  while (head_end == std::string::npos || in.size() < head_end + 4 + length) {
    if (!Readable(client)) return;
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    in.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = in.substr(0, head_end);
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (const std::size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, its line break included; strtoull skips the blank
        // after it and stops at the line's end.
        length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
      }
    }
  }
  Request request;
  const std::size_t line_end = in.find("\r\n");
  const std::string line = in.substr(0, line_end);
  request.method = line.substr(0, line.find(' '));
  // What lies between the first and the last blank: in "POST /indexnow HTTP/1.1" these are at 4
  // and 14, which gives the 9 characters from 5.
  request.target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
  // The count reaches two bytes past head_end, so the last header keeps its line end.
  request.headers = in.substr(line_end + 2, head_end - line_end);
  request.body = in.substr(head_end + 4, length);
  LoopbackHttp::Answer answer;
  {
    const std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
    // With two answers the indexes go 0, 1, 1. The script must not be empty, or size() - 1 would
    // wrap round. The answer is copied under the lock because Restart may replace the script.
    answer = script[std::min(next++, script.size() - 1)];
  }
  if (answer.hang) {
    // Until the client closes its end, or the server ends.
    while (Readable(client) && recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    return;
  }
  SendAll(client, "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                      "\r\nConnection: close\r\n" + answer.headers + "\r\n" + answer.body);
}

void LoopbackHttp::State::Serve() {
  for (;;) {
    if (!Readable(listener)) return;
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    Respond(client);
    close(client);
  }
}

LoopbackHttp::LoopbackHttp(std::vector<Answer> script) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.script = std::move(script);
  if (s.script.empty()) s.script.push_back({});
  s.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (s.listener < 0 || bind(s.listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(s.listener, 16) != 0 ||
      getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(s.stop, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot listen on the loopback");
  }
  s.port = ntohs(address.sin_port);
  // Started last, since the thread reads the listener and the pipe without the lock.
  s.thread = std::thread([&s] { s.Serve(); });
}

LoopbackHttp::~LoopbackHttp() {
  State& s = *state_;
  const char byte = 0;
  // Without this byte the join below could wait forever, hence the abort; the descriptors are
  // closed only once the thread has stopped polling them.
  if (write(s.stop[1], &byte, 1) != 1) std::abort();
  s.thread.join();
  close(s.listener);
  close(s.stop[0]);
  close(s.stop[1]);
}

void LoopbackHttp::Restart(std::vector<Answer> script) {
  const std::lock_guard lock(state_->mutex);
  state_->script = std::move(script);
  if (state_->script.empty()) state_->script.push_back({});
  state_->next = 0;
  state_->requests.clear();
}

std::string LoopbackHttp::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + path;
}

std::vector<LoopbackHttp::Request> LoopbackHttp::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

}  // namespace crear

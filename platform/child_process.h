// Another program run by the process, its standard output read through a pipe: no shell
// stands between, so nothing in the arguments is ever read as a command.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace crear {

class ChildProcess final {
 public:
  // What the program is given.
  struct Options {
    // The program, looked up on PATH unless it holds a '/', then its arguments.
    std::vector<std::string> argv;
    // What it reads as its standard input, from the descriptor's current offset; -1:
    // /dev/null. The descriptor stays the caller's.
    int input = -1;
    // Its environment, "NAME=value" each; that of this process when empty. Its standard
    // error goes to /dev/null, and it starts with no signal blocked or ignored.
    std::vector<std::string> environment = {};
    // The longest Read waits for a byte; past it the program is taken for hung and killed.
    // Zero: no limit.
    std::chrono::milliseconds silence_limit = std::chrono::milliseconds(0);
  };

  // Starts the program. None started (valid() is false, `errno` says why) where it cannot
  // be found or run, or no pipe can be made. Thread-safe: each thread its own child.
  explicit ChildProcess(const Options& options);
  // A child still running is killed, and every child is waited for.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool valid() const { return pid_ > 0; }
  // Reads up to `size` bytes of its standard output: how many, 0 at its end, -1 on an
  // error (`errno`), retrying an interrupted read; -1 with ETIMEDOUT, the program killed,
  // where it said nothing for the silence limit.
  ssize_t Read(char* buffer, std::size_t size);
  // Closes the pipe (a program still writing gets SIGPIPE) and waits for the program to
  // end. Whether it exited with 0; false when it was never started.
  bool Finish();

 private:
  pid_t pid_ = -1;
  UniqueFd output_;
  std::chrono::milliseconds silence_limit_;
};

}  // namespace crear

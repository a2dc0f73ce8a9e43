/*
 * Runs a program with its standard output on a pipe. The constructor spawns it and keeps the
 * pipe's read end in output_, Read takes bytes from there, and Finish closes that end and waits
 * for the exit status. A positive pid_ means a child not yet waited for; the destructor kills such
 * a child before it calls Finish, so that the wait ends.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace crear {
namespace {

// posix_spawn's own attribute and action objects, destroyed on every way out.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while they
// are used. The closing null marks the end of the array: {"ls", "-l"} gives three entries.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) : silence_limit_(options.silence_limit) {
  if (options.argv.empty()) {
    errno = EINVAL;
    return;
  }
  int pipe_ends[2];
  // Close-on-exec keeps both ends out of children that other threads start; one holding the write
  // end would keep Read from seeing the end of the output.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return;
  output_ = UniqueFd(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);

  SpawnSetup setup;
  // Threads of ours hold the signals that the program's own thread handles; a child must
  // not inherit that, nor an ignored SIGPIPE, or it could outlive a reader gone away.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (options.input >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, options.input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // The duplicate on descriptor 1 is not close-on-exec, so it alone carries the pipe into the
  // program.
  posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const std::vector<char*> argv = Pointers(options.argv);
  const std::vector<char*> environment = Pointers(options.environment);
  pid_t pid;
  const int error = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                 options.environment.empty() ? environ : environment.data());
  // posix_spawnp returns its error instead of setting errno, which is set here after the pipe is
  // closed, since closing may change it.
  if (error != 0) {
    output_.Reset();
    errno = error;
    return;
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

ssize_t ChildProcess::Read(char* buffer, std::size_t size) {
  if (silence_limit_.count() > 0) {
    // Fixed once per call, so that signals do not extend the wait: interrupted after 2000 ms of
    // 5000, poll gets about 3000. Time overrun is cut to 0, as a negative timeout would wait
    // without end.
    const auto deadline = std::chrono::steady_clock::now() + silence_limit_;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{output_.get(), POLLIN, 0};
      const int n = poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (n > 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      // Nothing for the whole limit: hung.
      if (pid_ > 0) kill(pid_, SIGKILL);
      // Set after kill, which may change errno. The killed child still has its pid_ and is waited
      // for in Finish.
      errno = ETIMEDOUT;
      return -1;
    }
  }
  for (;;) {
    const ssize_t got = read(output_.get(), buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool ChildProcess::Finish() {
  // Closed before the wait: a child blocked on a full pipe would otherwise never end.
  output_.Reset();
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  // Once waited for, the number may go to another process, so it must not be killed again. A
  // second Finish returns false.
  pid_ = -1;
  return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace crear

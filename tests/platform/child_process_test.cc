// Tests of platform/child_process.{h,cc}.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace crear {
namespace {

std::string ReadAll(ChildProcess& child) {
  std::string text;
  char buffer[7];  // small, so that the output comes in several reads
  for (ssize_t got; (got = child.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

TEST(ChildProcessTest, TheProgramReadsItsInputAndItsOutputAndExitStatusComeBack) {
  const UniqueFd input(memfd_create("input", MFD_CLOEXEC));
  ASSERT_EQ(write(input.get(), "skipped\nread by the program\n", 28), 28);
  ASSERT_EQ(lseek(input.get(), 8, SEEK_SET), 8);  // from the descriptor's offset
  ChildProcess cat({{"cat"}, input.get(), {}});
  ASSERT_TRUE(cat.valid());
  EXPECT_EQ(ReadAll(cat), "read by the program\n");
  EXPECT_TRUE(cat.Finish());

  // Its environment is the one given; the arguments are never read by a shell.
  ChildProcess env(
      {{"sh", "-c", "echo \"$ONLY\" \"$HOME\" \"$1\"", "sh", "$(false); x"}, -1, {"ONLY=given"}});
  EXPECT_EQ(ReadAll(env), "given  $(false); x\n");
  EXPECT_TRUE(env.Finish());

  ChildProcess failing({{"sh", "-c", "echo out; echo err >&2; exit 3"}, -1, {}});
  EXPECT_EQ(ReadAll(failing), "out\n");
  EXPECT_FALSE(failing.Finish());

  ChildProcess missing({{"/no/such/program"}, -1, {}});
  EXPECT_FALSE(missing.valid());
  EXPECT_FALSE(missing.Finish());
}

TEST(ChildProcessTest, NoSignalOurThreadsHoldIsHeldByTheChildAndOneNotReadIsKilled) {
  // Helper threads hold SIGTERM for the program's own thread; their children must not.
  std::string output;
  bool exited_well = true;
  std::thread holder([&] {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    ChildProcess child({{"sh", "-c", "kill -TERM $$; echo survived"}, -1, {}});
    output = ReadAll(child);
    exited_well = child.Finish();
  });
  holder.join();
  EXPECT_EQ(output, "");
  EXPECT_FALSE(exited_well);

  // A child that would never end is ended when it is dropped.
  { ChildProcess endless({{"sleep", "100000"}, -1, {}}); }
}

TEST(ChildProcessTest, AChildSilentPastItsLimitIsTakenForHungAndKilled) {
  ChildProcess hung({{"sleep", "100000"}, -1, {}, std::chrono::milliseconds(50)});
  char buffer[64];
  errno = 0;
  EXPECT_EQ(hung.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_FALSE(hung.Finish());
}

}  // namespace
}  // namespace crear

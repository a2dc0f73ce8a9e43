#include "platform/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

using std::chrono::milliseconds;

// Whether another process could take the lock on `folder` now.
bool FreeForAnother(const std::string& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OutputLockTest, LocksEachFolderOnceAndGivesUpNamingTheFolderHeld) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_symlink(dir / "a", dir / "to-a");
  {
    // The same folder by two names and a file whose folder is missing: each folder once.
    const OutputLock lock({dir / "a/s.xml", dir / "to-a/c.txt", dir / "b/m.html", dir / "none/x"},
                          milliseconds(0));
    EXPECT_FALSE(FreeForAnother(dir / "a"));
    EXPECT_FALSE(FreeForAnother(dir / "b"));
    // Held elsewhere: given up at once with a wait of nothing, naming the folder.
    try {
      const OutputLock second({dir / "b/m.html"}, milliseconds(0));
      ADD_FAILURE() << "the lock was taken twice";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.info().Description, "another run holds the lock on " + (dir / "b") +
                                                " while it writes its outputs there; waited 0 s");
    }
  }
  EXPECT_TRUE(FreeForAnother(dir / "a"));
  EXPECT_TRUE(FreeForAnother(dir / "b"));
}

TEST(OutputLockTest, TheWindowsSaveTakesTheLockOfItsFolder) {
  TempDir dir;
  const OutputLock held({dir / "sitemap.xml"}, milliseconds(0));
  setenv("CREAR_SITEMAP_LOCK_WAIT", "0", 1);
  RealFileSystem fs;
  EXPECT_THROW(fs.BeginReplacing(dir / "sitemap.xml"), Failure);
  unsetenv("CREAR_SITEMAP_LOCK_WAIT");
  EXPECT_FALSE(std::filesystem::exists(dir / "sitemap.xml"));
}

}  // namespace
}  // namespace crear

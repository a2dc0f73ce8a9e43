/*
 * Checks that a file, or a set of files, is replaced whole or not at all, working on real
 * temporary folders. The tests call ReplaceFile or FileSetWriter, read the target back with Slurp
 * and count its neighbours with Entries, so that a temporary left behind shows as one entry too
 * many. Failures are forced by a file size limit, a missing folder, a link loop and signals sent
 * to a forked writer. Named pipes and links must stay what they are.
 */
#include "platform/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

std::size_t Entries(const std::string& dir) {
  // A default-constructed iterator is the end, so this counts the names directly in `dir`, of
  // whatever kind, without entering subfolders.
  return std::distance(std::filesystem::directory_iterator(dir), {});
}

TEST(AtomicFileTest, ReplacesOrCreatesTheWholeFile) {
  TempDir dir;
  ReplaceFile(dir / "new.xml", "first");
  EXPECT_EQ(Slurp(dir / "new.xml"), "first");
  // The explicit length keeps the zero byte; the literal alone would give just "a".
  ReplaceFile(dir / "new.xml", std::string("a\0b", 3));
  EXPECT_EQ(Slurp(dir / "new.xml"), std::string("a\0b", 3));
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicFileTest, AFullDiskLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string file = dir.Write("sitemap.xml", "old");
  bool failed = false;
  try {
    // 64 KiB cannot fit under 4096 bytes. The limit object ends with the try block, before the
    // handler runs.
    const FileSizeLimit full_disk(4096);
    ReplaceFile(file, std::string(64 * 1024, 'x'));
  } catch (const Failure& f) {
    failed = true;
    EXPECT_EQ(f.info().Number, EFBIG);
    EXPECT_EQ(f.info().Description, "File too large: " + file);
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(Slurp(file), "old");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicFileTest, AMissingFolderFailsWithItsName) {
  TempDir dir;
  try {
    ReplaceFile(dir / "none/s.xml", "x");
    // Without this, a call that returns normally would pass, since the expectations sit in the
    // handler.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Number, ENOENT);
    // The folder is what fails, named with the file meant for it.
    EXPECT_EQ(f.info().Description, "No such file or directory: the folder " + (dir / "none") +
                                        ", for " + (dir / "none/s.xml"));
  }
}

TEST(AtomicFileTest, EndingSignalRemovesTheTemporaryFile) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const std::string file = dir.Write("sitemap.xml", "old");
    const pid_t child = fork();
    if (child == 0) {
      RemoveTemporaryFileOnSignals();
      // Large enough that writing and flushing it takes a while.
      ReplaceFile(file, std::string(256 << 20, 'x'));
      // Keeps the child from going on with the test or destroying `dir`, which the parent still
      // uses.
      _exit(0);
    }
    // Wait for the temporary file to appear, then end the writer.
    bool seen = false;
    // 20,000 waits of 500 microseconds allow at least ten seconds. The child sets up its signal
    // handling before it writes, so once a second entry shows the signal cannot come too early.
    for (int i = 0; i < 20'000 && !seen; ++i) {
      seen = Entries(dir.path()) > 1;
      if (!seen) usleep(500);
    }
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    // Asserted only after waitpid, so that a failure here leaves no child behind.
    ASSERT_TRUE(seen);
    if (WIFEXITED(status)) GTEST_SKIP() << "the write ended before the signal came";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Entries(dir.path()), 1u);
    EXPECT_EQ(Slurp(file), "old");
  }
}

TEST(AtomicFileTest, NamedPipeIsWrittenToNotReplaced) {
  TempDir dir;
  const std::string pipe = dir / "sitemap.xml";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string read;
  // Opening a pipe for writing normally waits for a reader, so the reader needs its own thread.
  std::thread reader([&] { read = Slurp(pipe); });
  ReplaceFile(pipe, "through the pipe");
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  struct stat st {};
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicFileTest, LinkIsFollowedEvenWhenItLeadsToNoFileYet) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_symlink("real/new.xml", dir / "link.xml");
  ReplaceFile(dir / "link.xml", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
  EXPECT_EQ(Slurp(dir / "real/new.xml"), "new");
  // A link that leads to itself has no final target to write.
  std::filesystem::create_symlink("loop.xml", dir / "loop.xml");
  EXPECT_THROW(ReplaceFile(dir / "loop.xml", "x"), Failure);
}

// A set written piece by piece shows nothing until it is committed, and nothing at all when
// it is dropped or its disk fills: the old files stay, and no temporary is left.
TEST(AtomicFileTest, ASetWrittenPieceByPieceAppearsWholeOrNotAtAll) {
  TempDir dir;
  const std::string index = dir.Write("s.xml", "old index");
  const std::string child = dir.Write("s-1.xml", "old child");
  {
    FileSetWriter set;
    const std::size_t first = set.Add(child, AtPath::kReplaceWhatIsThere);
    const std::size_t second = set.Add(index, AtPath::kFollowLinks);
    set.Append(first, "new ");
    set.Append(second, "new index");
    set.Append(first, "child");
    set.Finish(first);
    EXPECT_EQ(Slurp(child), "old child");
    EXPECT_EQ(Entries(dir.path()), 4u);  // two temporaries beside the two files
    set.Commit();
  }
  EXPECT_EQ(Slurp(child), "new child");
  EXPECT_EQ(Slurp(index), "new index");
  EXPECT_EQ(Entries(dir.path()), 2u);

  {
    FileSetWriter dropped;
    dropped.Append(dropped.Add(index, AtPath::kFollowLinks), "never seen");
  }
  EXPECT_EQ(Slurp(index), "new index");
  EXPECT_EQ(Entries(dir.path()), 2u);

  {
    FileSetWriter full;
    const std::size_t at = full.Add(index, AtPath::kFollowLinks);
    const FileSizeLimit full_disk(4096);
    // 1024 bytes fit under the limit, so the failure must come from the second piece.
    full.Append(at, std::string(1024, 'x'));
    try {
      full.Append(at, std::string(64 * 1024, 'x'));
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.info().Number, EFBIG);
      EXPECT_EQ(f.info().Description, "File too large: " + index);
    }
  }
  EXPECT_EQ(Slurp(index), "new index");
  EXPECT_EQ(Entries(dir.path()), 2u);
}

TEST(AtomicFileTest, ASetsNamedPipeIsWrittenToNotReplaced) {
  TempDir dir;
  const std::string pipe = dir / "sitemap.xml";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = Slurp(pipe); });
  {
    FileSetWriter set;
    const std::size_t at = set.Add(pipe, AtPath::kFollowLinks);
    set.Append(at, "through ");
    set.Append(at, "the pipe");
    set.Commit();
  }
  // Joined only after the set is gone: the reader sees the end of the pipe when the last writer
  // closes it.
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

}  // namespace
}  // namespace crear

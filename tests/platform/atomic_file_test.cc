#include "platform/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

std::size_t Entries(const std::string& dir) {
  return std::distance(std::filesystem::directory_iterator(dir), {});
}

TEST(AtomicFileTest, ReplacesOrCreatesTheWholeFile) {
  TempDir dir;
  ReplaceFile(dir / "new.xml", "first");
  EXPECT_EQ(Slurp(dir / "new.xml"), "first");
  ReplaceFile(dir / "new.xml", std::string("a\0b", 3));
  EXPECT_EQ(Slurp(dir / "new.xml"), std::string("a\0b", 3));
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicFileTest, AFullDiskLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string file = dir.Write("sitemap.xml", "old");
  bool failed = false;
  try {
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
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Number, ENOENT);
    EXPECT_EQ(f.info().Description, "No such file or directory: " + (dir / "none/s.xml"));
  }
}

}  // namespace
}  // namespace crear

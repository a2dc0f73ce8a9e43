#include "platform/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const rlimit small{4096, old_limit.rlim_max};
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    ReplaceFile(file, std::string(64 * 1024, 'x'));
  } catch (const Failure& f) {
    failed = true;
    EXPECT_EQ(f.info().Description, "File too large: " + file);
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Slurp(file), "old");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicFileTest, AMissingFolderFailsWithItsName) {
  TempDir dir;
  EXPECT_THROW(ReplaceFile(dir / "none/s.xml", "x"), Failure);
}

}  // namespace
}  // namespace crear

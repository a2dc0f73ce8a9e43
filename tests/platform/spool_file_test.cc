#include "platform/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

std::string Spooled(SpoolFile& spool, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) spool.Append(piece);
  std::ostringstream out;
  EXPECT_TRUE(spool.CopyTo(out));
  return out.str();
}

// Whether the bytes lie on disk, in memory, or first on disk and then (the disk full) in
// memory, they come back whole and in order.
TEST(SpoolFileTest, GivesBackEveryByteInOrder) {
  TempDir dir;
  const std::vector<std::string> pieces = {"<?xml?>\r\n", std::string(3 << 20, 'a'), "",
                                           std::string("b\0c", 3), std::string(5000, 'd')};
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;

  SpoolFile on_disk(dir.path());
  EXPECT_EQ(Spooled(on_disk, pieces), whole);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0)
      << "the file has no name";

  SpoolFile no_folder(dir / "none");
  EXPECT_EQ(Spooled(no_folder, pieces), whole);

  SpoolFile filled(dir.path());
  {
    const FileSizeLimit full_disk(1 << 20);
    for (const std::string& piece : pieces) filled.Append(piece);
  }
  // Any stretch reads back as it was added, across the disk's end and the memory's.
  for (SpoolFile* spool : {&on_disk, &no_folder, &filled}) {
    EXPECT_EQ(spool->size(), whole.size());
    for (const auto& [at, size] : {std::pair<std::size_t, std::size_t>{0, 9},
                                   {(1 << 20) - 3, 10},
                                   {(3 << 20) + 5, 5010},
                                   {whole.size() - 2, 10}}) {
      std::string read = "x";
      EXPECT_TRUE(spool->ReadAt(at, size, read));
      EXPECT_EQ(read.substr(0, 1), "x") << at;  // appended to what was there
      EXPECT_EQ(read.substr(1), whole.substr(at, size)) << at;
    }
  }
  std::ostringstream out;
  EXPECT_TRUE(filled.CopyTo(out));
  EXPECT_EQ(out.str(), whole);
}

// A spool never takes descriptor 0, 1 or 2, even where one is closed: what is later
// written to standard output must not land in it.
TEST(SpoolFileTest, NeverTakesTheStandardDescriptors) {
  TempDir dir;
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  close(STDIN_FILENO);
  SpoolFile spool(dir.path());
  spool.Append("abc");
  const bool zero_free = fcntl(STDIN_FILENO, F_GETFD) == -1;
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_TRUE(zero_free);
  std::string read;
  EXPECT_TRUE(spool.ReadAt(0, 3, read));
  EXPECT_EQ(read, "abc");
}

}  // namespace
}  // namespace crear

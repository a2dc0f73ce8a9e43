#include "platform/spool_file.h"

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
  std::ostringstream out;
  EXPECT_TRUE(filled.CopyTo(out));
  EXPECT_EQ(out.str(), whole);
}

}  // namespace
}  // namespace crear

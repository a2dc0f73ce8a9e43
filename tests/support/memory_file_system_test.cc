/*
 * Checks the in-memory file system itself, since other tests rest on its order, faults and log.
 * Each test builds a small tree of its own and reads it back through the same interfaces that a
 * walk uses. Faults are counted down by the calls that meet them, so the order of the calls within
 * a test matters.
 */
#include "tests/support/memory_file_system.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;

TEST(MemoryFileSystemTest, ListsFilesAndFoldersByNameAndSkipsSpecials) {
  MemoryFileSystem fs;
  fs.AddFile("/site/b.html", "", DateTime{2020, 5, 6, 7, 8, 9});
  fs.AddFile("/site/B.html");
  fs.AddFile("/site/a.html");
  fs.AddFolder("/site/docs");
  fs.AddSpecial("/site/pipe.html");

  std::unique_ptr<Folder> site = fs.GetFolder("/site/");
  EXPECT_EQ(site->Path(), "/site");
  // Names sort by byte, so "B" (66) comes before "a" (97) and "b" (98). That puts the dated b.html
  // at index 2.
  EXPECT_EQ(Paths(site->Files()),
            (std::vector<std::string>{"/site/B.html", "/site/a.html", "/site/b.html"}));
  EXPECT_EQ(Paths(site->SubFolders()), std::vector<std::string>{"/site/docs"});
  EXPECT_EQ(site->Files()[2]->DateLastModified(), (DateTime{2020, 5, 6, 7, 8, 9}));
}

TEST(MemoryFileSystemTest, GetFolderFailsForMissingAndForFiles) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  // A missing path, a file where a folder is asked for, and an empty path.
  for (const char* path : {"/nowhere", "/site/a.html", ""}) {
    EXPECT_THROW(fs.GetFolder(path), Failure) << path;
  }
}

TEST(MemoryFileSystemTest, InjectedFaultsFailTheGivenNumberOfTimes) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  fs.FailNext(Call::kFiles, "/site", 2, {5, "Test", "listing refused"});
  fs.FailNext(Call::kPath, "/site/a.html");
  std::unique_ptr<Folder> site = fs.GetFolder("/site");
  try {
    site->Files();
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Number, 5);
    EXPECT_EQ(f.info().Description, "listing refused");
  }
  // Uses up the second of the two faults, so the next listing succeeds.
  EXPECT_THROW(site->Files(), Failure);
  std::vector<std::unique_ptr<Item>> files = site->Files();
  // The listing before did not spend the kPath fault: it waits for the item's own getter, and
  // fails that once.
  EXPECT_THROW(files[0]->Path(), Failure);
  EXPECT_EQ(files[0]->Path(), "/site/a.html");
}

TEST(MemoryFileSystemTest, FactorySharesTheTreeAndCanFailToCreate) {
  MemoryFileSystem fs;
  FileSystemFactory factory = fs.Factory();
  fs.AddFolder("/late");  // added after the factory was made
  fs.FailNext(Call::kCreate, "");
  // Spends the single kCreate fault, so the same factory works on the next line.
  EXPECT_THROW(factory({}), Failure);
  EXPECT_NO_THROW(factory({})->GetFolder("/late"));
}

TEST(MemoryFileSystemTest, LogsOpensAndReads) {
  MemoryFileSystem fs;
  fs.AddFile("/a.html", "<HTML>");
  fs.AddFolder("/x.html");
  fs.AddSpecial("/p.html");
  EXPECT_EQ(fs.OpenForReading("/a.html")->ReadUpTo(3), "<HT");
  EXPECT_THROW(fs.OpenForReading("/x.html"), Failure);
  EXPECT_THROW(fs.OpenForReading("/p.html"), Failure);
  // The two refused opens are logged but have no read line after them.
  EXPECT_EQ(fs.log(), (std::vector<std::string>{"open /a.html", "read /a.html", "open /x.html",
                                                "open /p.html"}));
}

}  // namespace
}  // namespace crear

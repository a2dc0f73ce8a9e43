#include "platform/real_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

namespace fs = std::filesystem;

TEST(RealFileSystemTest, ListsByNameInByteOrderWithPathsBuiltFromTheTypedFolder) {
  TempDir dir;
  dir.Write("site/b.html");
  dir.Write("site/B.html");
  dir.Write("site/\xE9.html");  // not UTF-8: passes through as bytes
  dir.Write("site/a/x.pdf");
  RealFileSystem real;
  for (const std::string& typed : {dir / "site", dir / "site/", dir / "site//"}) {
    std::unique_ptr<Folder> site = real.GetFolder(typed);
    EXPECT_EQ(site->Path(), dir / "site");
    EXPECT_EQ(Paths(site->Files()),
              (std::vector<std::string>{dir / "site/B.html", dir / "site/b.html",
                                        dir / "site/\xE9.html"}));
    EXPECT_EQ(Paths(site->SubFolders()), std::vector<std::string>{dir / "site/a"});
  }
  EXPECT_EQ(real.GetFolder("/")->Path(), "/");
}

TEST(RealFileSystemTest, TakesLinksForWhatTheyLeadToAndSkipsSpecialFiles) {
  TempDir dir;
  dir.Write("site/page.html");
  dir.Write("other/doc.pdf");
  fs::create_symlink("page.html", dir / "site/link.html");
  fs::create_symlink("missing.html", dir / "site/dangling.html");
  fs::create_directory_symlink(dir / "other", dir / "site/linked");
  ASSERT_EQ(mkfifo((dir / "site/pipe.html").c_str(), 0600), 0);

  std::unique_ptr<Folder> site = RealFileSystem().GetFolder(dir / "site");
  EXPECT_EQ(Paths(site->Files()),
            (std::vector<std::string>{dir / "site/link.html", dir / "site/page.html"}));
  std::vector<std::unique_ptr<Folder>> subfolders = site->SubFolders();
  ASSERT_EQ(Paths(subfolders), std::vector<std::string>{dir / "site/linked"});
  EXPECT_EQ(Paths(subfolders[0]->Files()), std::vector<std::string>{dir / "site/linked/doc.pdf"});
}

TEST(RealFileSystemTest, LinkBackToAnAncestorIsNotEnteredButALinkToASiblingIs) {
  TempDir dir;
  dir.Write("site/a/deep/x.html");
  dir.Write("site/b/y.html");
  fs::create_directory_symlink(dir / "site", dir / "site/a/deep/to-root");
  fs::create_directory_symlink(dir / "site/a", dir / "site/a/deep/to-parent");
  fs::create_directory_symlink(dir / "site/b", dir / "site/a/to-sibling");

  std::unique_ptr<Folder> site = RealFileSystem().GetFolder(dir / "site");
  std::unique_ptr<Folder> a = std::move(site->SubFolders()[0]);
  std::vector<std::unique_ptr<Folder>> in_a = a->SubFolders();
  ASSERT_EQ(Paths(in_a),
            (std::vector<std::string>{dir / "site/a/deep", dir / "site/a/to-sibling"}));
  EXPECT_TRUE(in_a[0]->SubFolders().empty());
  EXPECT_EQ(Paths(in_a[1]->Files()), std::vector<std::string>{dir / "site/a/to-sibling/y.html"});
}

TEST(RealFileSystemTest, DatesAreModificationTimesInUtc) {
  TempDir dir;
  const std::string file = dir.Write("site/a.html");
  const timespec times[2] = {{0, UTIME_OMIT},
                             {1'203'811'200 + 3723, 0}};  // 2008-02-24 01:02:03 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  std::unique_ptr<Folder> site = RealFileSystem().GetFolder(dir / "site");
  EXPECT_EQ(site->Files()[0]->DateLastModified(), (DateTime{2008, 2, 24, 1, 2, 3}));
}

TEST(RealFileSystemTest, FailuresNameThePathAndTheReason) {
  TempDir dir;
  const std::string file = dir.Write("file.html", "x");
  RealFileSystem real;
  try {
    real.GetFolder(dir / "missing");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Number, ENOENT);
    EXPECT_EQ(f.info().Source, "FileSystem");
    EXPECT_EQ(f.info().Description, "No such file or directory: " + (dir / "missing"));
  }
  EXPECT_THROW(real.GetFolder(file), Failure);
  EXPECT_THROW(real.GetFolder(""), Failure);
  // A folder that vanished after it was handed out fails when listed.
  dir.Write("gone/x.html");
  std::unique_ptr<Folder> gone = real.GetFolder(dir / "gone");
  fs::remove_all(dir / "gone");
  EXPECT_THROW(gone->Files(), Failure);
}

TEST(RealFileSystemTest, OpensOnlyRegularFilesAndNeverBlocks) {
  TempDir dir;
  const std::string page = dir.Write("page.html", "<HTML>hello");
  ASSERT_EQ(mkfifo((dir / "pipe.html").c_str(), 0600), 0);
  fs::create_directory(dir / "x.html");
  RealFileSystem real;

  std::unique_ptr<ReadableFile> file = real.OpenForReading(page);
  EXPECT_EQ(file->Length(), 11u);
  EXPECT_EQ(file->ReadUpTo(6), "<HTML>");
  EXPECT_EQ(file->ReadUpTo(256), "<HTML>hello");
  for (const std::string& path : {dir / "pipe.html", dir / "x.html", dir / "missing.html"}) {
    EXPECT_THROW(real.OpenForReading(path), Failure) << path;
  }
}

}  // namespace
}  // namespace crear

/*
 * Builds small trees on a real disk and checks what the file system layer lists, follows, dates,
 * opens and refuses. Listing hands out folders and items whose later calls go back to the disk, so
 * a failure can surface at a later step than the one that found the entry. Failures arrive as a
 * Failure carrying the errno value and a text that names the path.
 */
#include "platform/real_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
  // Trailing slashes are dropped from what was typed, so all three spellings give the same folder
  // path and the children get a single separator. The root is the exception, checked after the
  // loop: it keeps its one slash.
  for (const std::string& typed : {dir / "site", dir / "site/", dir / "site//"}) {
    std::unique_ptr<Folder> site = real.GetFolder(typed);
    EXPECT_EQ(site->Path(), dir / "site");
    // Names compare as unsigned bytes: B is 0x42, b is 0x62, and 0xE9 comes last. A comparison of
    // signed chars would put 0xE9 first, and a locale's order could mix the cases.
    EXPECT_EQ(Paths(site->Files()),
              (std::vector<std::string>{dir / "site/B.html", dir / "site/b.html",
                                        dir / "site/\xE9.html"}));
    EXPECT_EQ(Paths(site->SubFolders()), std::vector<std::string>{dir / "site/a"});
  }
  EXPECT_EQ(real.GetFolder("/")->Path(), "/");
}

TEST(RealFileSystemTest, ListsLinksToFilesButNotToFoldersAndSkipsSpecialFiles) {
  TempDir dir;
  dir.Write("site/page.html");
  dir.Write("site/docs/a.pdf");
  dir.Write("other/doc.pdf");
  fs::create_symlink("page.html", dir / "site/link.html");
  fs::create_symlink("missing.html", dir / "site/dangling.html");
  // Following this link fails because page.html is not a folder. The entry is left out like a
  // dangling one instead of failing the whole listing.
  fs::create_symlink("page.html/x", dir / "site/through-a-file.html");
  fs::create_directory_symlink(dir / "other", dir / "site/linked");
  fs::create_directory_symlink("/", dir / "site/system");
  ASSERT_EQ(mkfifo((dir / "site/pipe.html").c_str(), 0600), 0);

  // The RealFileSystem is a temporary that is gone after this statement, so the folder must be
  // able to list itself without it.
  std::unique_ptr<Folder> site = RealFileSystem().GetFolder(dir / "site");
  EXPECT_EQ(Paths(site->Files()),
            (std::vector<std::string>{dir / "site/link.html", dir / "site/page.html"}));
  EXPECT_EQ(Paths(site->SubFolders()), std::vector<std::string>{dir / "site/docs"});
}

TEST(RealFileSystemTest, LinkThatCannotBeFollowedFailsOnlyItsOwnItem) {
  TempDir dir;
  dir.Write("site/a.html");
  fs::create_symlink("l2.html", dir / "site/l1.html");  // stat fails with ELOOP
  fs::create_symlink("l1.html", dir / "site/l2.html");
  fs::create_symlink("gone.html", dir / "site/dangling.html");
  {
    RealFileSystem service;
    // Opens the parent of site, so that site is reached through SubFolders as it would be in a
    // walk; below[0] is site.
    std::unique_ptr<Folder> top = service.GetFolder(dir.path());
    std::vector<std::unique_ptr<Folder>> below = top->SubFolders();
    ASSERT_EQ(below.size(), 1u);
    const std::vector<std::unique_ptr<Item>> files = below[0]->Files();
    // The two links that point at each other stay in the list, unlike the dangling one, so that
    // the error is raised when the item itself is used and a.html remains usable.
    EXPECT_EQ(Paths(files), (std::vector<std::string>{dir / "site/a.html", dir / "site/l1.html",
                                                      dir / "site/l2.html"}));
    EXPECT_NO_THROW(files[0]->DateLastModified());
    try {
      files[1]->DateLastModified();
      FAIL() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.info().Number, ELOOP);
      EXPECT_EQ(f.info().Description,
                "Too many levels of symbolic links: " + (dir / "site/l1.html"));
    }
    // Dangling links are reported apart from the files, by bare name and not by full path.
    EXPECT_EQ(below[0]->LinksToNothing(), std::vector<std::string>{"dangling.html"});
  }
}

TEST(RealFileSystemTest, FolderThatCanBeListedButNotEnteredFails) {
  TempDir dir;
  dir.Write("site/shut/a.html");
  // Another user needs x on the temporary directory to get as far as site. Without it the failure
  // would come before the shut folder is reached.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "site/shut").c_str(), 0744), 0);  // r without x for others
  const std::string shut = dir / "site/shut";
  // Root passes permission checks, so the listing has to run as an unprivileged user. The lambda
  // gives 0 only for the expected failure; a different Failure, or none, gives 1. Reading the
  // names succeeds, and it is looking at a.html that is denied, hence the file's path in the text.
  EXPECT_EQ(AsNobody([&] {
              try {
                RealFileSystem().GetFolder(dir / "site")->SubFolders()[0]->Files();
              } catch (const Failure& f) {
                const bool right = f.info().Number == EACCES &&
                                   f.info().Description == "Permission denied: " + shut + "/a.html";
                return right ? 0 : 1;
              }
              return 1;
            }),
            0);
}

TEST(RealFileSystemTest, FollowedLinksWalkEachFolderOnceAndStayInsideTheSite) {
  TempDir dir;
  dir.Write("site/a/deep/x.html");
  dir.Write("site/b/y.html");
  dir.Write("outside/z.html");
  fs::create_directory_symlink(dir / "site", dir / "site/a/deep/to-root");
  fs::create_directory_symlink(dir / "site/a", dir / "site/a/deep/to-parent");
  fs::create_directory_symlink(dir / "site/b", dir / "site/a/to-b");
  fs::create_directory_symlink("../../outside", dir / "site/a/out");
  fs::create_directory_symlink("/usr/share", dir / "site/share");

  RealFileSystem real(RealFileSystem::Options{.follow_links = true});
  std::unique_ptr<Folder> site = real.GetFolder(dir / "site");
  std::vector<std::unique_ptr<Folder>> top = site->SubFolders();
  // The link share is absent because its target lies outside the site, even though links are
  // followed here.
  ASSERT_EQ(Paths(top), (std::vector<std::string>{dir / "site/a", dir / "site/b"}));
  // The claims below depend on this order: a folder is claimed before its subfolders are listed,
  // as a walk would do, and each later claim is judged against those already made.
  ASSERT_TRUE(top[0]->ClaimForWalk());
  std::vector<std::unique_ptr<Folder>> in_a = top[0]->SubFolders();
  ASSERT_EQ(Paths(in_a), (std::vector<std::string>{dir / "site/a/deep", dir / "site/a/to-b"}));
  ASSERT_TRUE(in_a[0]->ClaimForWalk());
  std::vector<std::unique_ptr<Folder>> in_deep = in_a[0]->SubFolders();
  // Links back to folders already entered are still listed. It is ClaimForWalk that refuses them,
  // and that is what ends the cycle.
  ASSERT_EQ(Paths(in_deep),
            (std::vector<std::string>{dir / "site/a/deep/to-parent", dir / "site/a/deep/to-root"}));
  EXPECT_FALSE(in_deep[0]->ClaimForWalk());  // its parent, already entered
  // The test never claims the root, so it counts as entered from the time GetFolder hands it out.
  EXPECT_FALSE(in_deep[1]->ClaimForWalk());  // the root
  // The first place the walk meets b is the link; b itself is then left out.
  EXPECT_TRUE(in_a[1]->ClaimForWalk());
  // Paths keep the name of the link they were reached through, to-b, instead of switching to the
  // target's path.
  EXPECT_EQ(Paths(in_a[1]->Files()), std::vector<std::string>{dir / "site/a/to-b/y.html"});
  EXPECT_FALSE(top[1]->ClaimForWalk());
}

TEST(RealFileSystemTest, DatesAreModificationTimesInUtc) {
  TempDir dir;
  const std::string file = dir.Write("site/a.html");
  // The first entry is the access time, left alone by UTIME_OMIT, and the second is the
  // modification time. 3723 seconds is 1 h 2 min 3 s past midnight.
  const timespec times[2] = {{0, UTIME_OMIT},
                             {1'203'811'200 + 3723, 0}};  // 2008-02-24 01:02:03 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  std::unique_ptr<Folder> site = RealFileSystem().GetFolder(dir / "site");
  EXPECT_EQ(site->Files()[0]->DateLastModified(), (DateTime{2008, 2, 24, 1, 2, 3}));
}

TEST(RealFileSystemTest, DatesOutsideTheYearsASitemapCarriesFail) {
  // tmpfs keeps 64-bit times; most disks clamp them below year 2500.
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/dev/shm/crear-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string file = folder + "/future.html";
  close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
  const timespec times[2] = {{0, UTIME_OMIT}, {400'000'000'000, 0}};  // year 14645
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // Listing succeeds in spite of the unusable time; the range is checked only when the date is
  // asked for.
  std::vector<std::unique_ptr<Item>> files = RealFileSystem().GetFolder(folder)->Files();
  try {
    files[0]->DateLastModified();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Number, EOVERFLOW);
    EXPECT_EQ(f.info().Description, "Modification time out of range (years 1 to 9999): " + file);
  }
  fs::remove_all(folder);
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
  // The folder is obtained while it exists and removed before it is first listed, so Files has to
  // read the disk at that point and report the loss, not return an empty list.
  std::unique_ptr<Folder> gone = real.GetFolder(dir / "gone");
  fs::remove_all(dir / "gone");
  EXPECT_THROW(gone->Files(), Failure);
}

TEST(RealFileSystemTest, OpensOnlyRegularFilesAndNeverBlocks) {
  TempDir dir;
  const std::string page = dir.Write("page.html", "<HTML>hello");
  ASSERT_EQ(mkfifo((dir / "pipe.html").c_str(), 0600), 0);
  // A folder with a page's name, to show that the kind of entry decides and not its extension.
  fs::create_directory(dir / "x.html");
  RealFileSystem real;

  std::unique_ptr<ReadableFile> file = real.OpenForReading(page);
  EXPECT_EQ(file->Length(), 11u);
  EXPECT_EQ(file->ReadUpTo(6), "<HTML>");
  // Each read starts at the beginning of the file: after six bytes were read, this still returns
  // all 11. Asking for more than the file holds gives what there is.
  EXPECT_EQ(file->ReadUpTo(256), "<HTML>hello");
  // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so a
  // regression would hang the test instead of failing an expectation.
  for (const std::string& path : {dir / "pipe.html", dir / "x.html", dir / "missing.html"}) {
    EXPECT_THROW(real.OpenForReading(path), Failure) << path;
  }
}

}  // namespace
}  // namespace crear

// Covers engine/rules/filters.cc's redirection test and engine/run/sitemap_engine.cc's run over
// pages that change between the listing and the test, on the real disk.
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engine/run/sitemap_engine.h"
#include "platform/real_file_system.h"
#include "tests/support/scripted_operator.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// The real disk, with a hook that runs just before a page is opened.
class ChangingDisk final : public FileSystem {
 public:
  explicit ChangingDisk(std::function<void(const std::string&)> before_open)
      : before_open_(std::move(before_open)) {}
  // Listing goes straight to the real disk, so the walk sees the files as they were before the
  // hook touches them.
  std::unique_ptr<Folder> GetFolder(const std::string& path) override {
    return real_.GetFolder(path);
  }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path) override {
    // The hook must finish before the real open: that order puts the change between the listing
    // and the test of the page's content.
    before_open_(path);
    return real_.OpenForReading(path);
  }
  std::unique_ptr<FileReplacement> BeginReplacing(const std::string& path) override {
    return real_.BeginReplacing(path);
  }
  bool Exists(const std::string& path) override { return real_.Exists(path); }

 private:
  RealFileSystem real_;
  std::function<void(const std::string&)> before_open_;
};

// The iterator's own descriptor is in the count as well, so a single result means little; compare
// two taken the same way. It relies on Linux's /proc.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(ChangingPagesTest, VanishedOrReplacedPagesAreNoRedirectionAndLeaveNothingOpen) {
  TempDir dir;
  const std::string stub = "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0\">";
  dir.Write("site/gone.html", stub);
  dir.Write("site/folder.html", stub);
  dir.Write("site/stub.html", stub);
  // The lambdas hold dir by reference, so dir has to outlive the engine that uses the factory.
  auto factory = [&](const WalkOptions&) {
    return std::make_unique<ChangingDisk>([&](const std::string& path) {
      if (path == dir / "site/gone.html") std::filesystem::remove(path);
      if (path == dir / "site/folder.html") {
        // The file goes first, since a folder can't be created over it. Unlike gone.html, this
        // path still exists when it is opened, but as a folder.
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
      }
    });
  };
  ScriptedOperator op;
  op.server = "http://x";
  op.directory = dir / "site";
  SitemapEngine engine(op, factory);
  // Taken just before the run, so that only descriptors the run leaves open can make a difference.
  const int before = OpenDescriptors();
  engine.CrearSiteMap();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(op.prompts(), 0);
  const std::string& text = engine.sSitemap();
  EXPECT_NE(text.find("<loc>http://x/gone.html</loc>"), std::string::npos);
  EXPECT_NE(text.find("<loc>http://x/folder.html</loc>"), std::string::npos);
  // The unchanged stub shows that the redirection test was really applied; without it, the two
  // checks above would pass with the test switched off.
  EXPECT_EQ(text.find("stub.html"), std::string::npos);  // still a stub, so refused
}

}  // namespace
}  // namespace crear

#include "app/command_line.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result RunCli(const std::vector<std::string>& args, const FileSystemFactory& factory,
              bool terminal = false) {
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err, factory, terminal);
  return {status, out.str(), err.str()};
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

const std::string kWarning = "Heu de proporcionar el directori local i el servidor web!\n";

TEST(CommandLineTest, WritesTheSitemapOfARealFolderAndASummary) {
  TempDir dir;
  dir.Write("site/index.html", "<p>hi</p>");
  dir.Write("site/style.css");
  dir.Write("site/logs/a.html");
  const Result r = RunCli({"--server", "http://www.example.cat", "--dir", dir / "site"},
                          RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_TRUE(StartsWith(r.out, "<?xml version='1.0' encoding='UTF-8'?>\r\n"));
  EXPECT_NE(r.out.find("<url><loc>http://www.example.cat/index.html</loc><lastmod>"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "</urlset>\r\n");
  EXPECT_TRUE(
      StartsWith(r.err, "crear-sitemap-cli: 1 entries written; 1 items and 1 folders refused; "))
      << r.err;
}

TEST(CommandLineTest, ExitStatusesForUsageEmptyFieldsAndFailures) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err_starts;
  } cases[] = {
      {{"--server=http://x", "--dir=/site", "-q"}, kExitDone, ""},
      {{"--server", "http://x"}, kExitUsage, kWarning},
      {{"--dir", "/site"}, kExitUsage, kWarning},
      {{"--server=", "--dir=/site"}, kExitUsage, kWarning},
      {{"--server", "http://x", "--dir"},
       kExitUsage,
       "crear-sitemap-cli: option '--dir' needs a value"},
      {{"--colour"}, kExitUsage, "crear-sitemap-cli: unknown option '--colour'"},
      {{"--on-error", "retry"}, kExitUsage, "crear-sitemap-cli: --on-error takes abort or ignore"},
      {{"-o", ""}, kExitUsage, "crear-sitemap-cli: option '-o' needs a file name"},
      {{"--server", "http://x", "--dir", "/missing"},
       kExitAborted,
       "Error Inesperado: 2 Generado Por MemoryFileSystem -> No such file or directory: "
       "/missing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = RunCli(c.args, fs.Factory());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE(StartsWith(r.err, c.err_starts)) << r.err;
    if (c.status != kExitDone) {
      EXPECT_EQ(r.out, "") << c.args[0];
    }
  }
}

TEST(CommandLineTest, QuietReportsOnlyErrors) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  EXPECT_EQ(RunCli({"--server=http://x", "--dir=/site", "--quiet"}, fs.Factory(), true).err, "");
  EXPECT_NE(RunCli({"--server=http://x", "--dir=/nowhere", "-q"}, fs.Factory()).err, "");
}

TEST(CommandLineTest, FieldsKeepTheirBlanks) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  // A folder of blanks is a folder name like any other: it is looked up as typed.
  const Result r = RunCli({"--server", " http://x/ ", "--dir", " "}, fs.Factory());
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_NE(r.err.find("No such file or directory:  \n"), std::string::npos);
  const Result ok = RunCli({"--server", " http://x/ ", "--dir", "/site"}, fs.Factory());
  EXPECT_NE(ok.out.find("<loc>http://x/a.html</loc>"), std::string::npos);
}

TEST(CommandLineTest, OnErrorIgnoreCompletesWithWhatTheWalkReached) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a/one.html");
  fs.AddFile("/site/b/two.html");
  fs.AddFile("/site/c/three.html");
  fs.FailNext(Call::kFiles, "/site/b", 1, {13, "FileSystem", "Permission denied: /site/b"});
  const Result r = RunCli({"--server=http://x", "--dir=/site", "--on-error=ignore"}, fs.Factory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_TRUE(StartsWith(
      r.err, "Error Inesperado: 13 Generado Por FileSystem -> Permission denied: /site/b\n"));
  EXPECT_NE(r.out.find("/a/one.html"), std::string::npos);
  EXPECT_EQ(r.out.find("/c/three.html"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "</urlset>\r\n");

  fs.FailNext(Call::kFiles, "/site/b");
  const Result aborted =
      RunCli({"--server=http://x", "--dir=/site", "--on-error", "abort"}, fs.Factory());
  EXPECT_EQ(aborted.status, kExitAborted);
  EXPECT_EQ(aborted.out, "");
}

TEST(CommandLineTest, OutputReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  dir.Write("site/a.html");
  const std::string file = dir.Write("sitemap.xml", "old");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const std::vector<std::string> args = {"--server=http://x", "--dir=" + (dir / "site"), "-o",
                                         file};

  const Result r = RunCli(args, RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Slurp(file).find("<loc>http://x/a.html</loc>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A run that aborts leaves the file as it was; so does a file that cannot be written.
  dir.Write("sitemap.xml", "old");
  const Result aborted = RunCli({"--server=http://x", "--dir=" + (dir / "none"), "--output", file},
                                RealFileSystemFactory());
  EXPECT_EQ(aborted.status, kExitAborted);
  EXPECT_EQ(Slurp(file), "old");
  const Result unwritable =
      RunCli({"--server=http://x", "--dir=" + (dir / "site"), "-o", dir / "no/such/dir/s.xml"},
             RealFileSystemFactory());
  EXPECT_EQ(unwritable.status, kExitAborted);
  EXPECT_TRUE(StartsWith(unwritable.err, "crear-sitemap-cli: cannot write the sitemap: "));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
            2);  // site, sitemap.xml
}

TEST(CommandLineTest, WarnsPastTheProtocolsLimits) {
  MemoryFileSystem fs;
  for (int i = 0; i <= 50'000; ++i) fs.AddFile("/many/" + std::to_string(i) + ".html");
  for (int i = 0; i < 1'000; ++i) fs.AddFile("/long/" + std::to_string(i) + ".html");
  TempDir dir;
  const Result many =
      RunCli({"--server=http://x", "--dir=/many", "-o", dir / "a.xml"}, fs.Factory());
  EXPECT_EQ(many.status, kExitDone);
  EXPECT_TRUE(StartsWith(
      many.err,
      "crear-sitemap-cli: warning: 50001 entries; one sitemap file may hold 50000 at most\n"));
  // 1,000 entries of over 52,429 bytes each.
  const std::string server = "http://x/" + std::string(52'430, 'p');
  const Result big =
      RunCli({"--server=" + server, "--dir=/long", "-o", dir / "b.xml"}, fs.Factory());
  EXPECT_EQ(big.status, kExitDone);
  EXPECT_NE(big.err.find("bytes; one sitemap file may hold 52428800 at most\n"), std::string::npos);
  EXPECT_EQ(big.err.find("entries; one sitemap"), std::string::npos);
}

TEST(CommandLineTest, ProgressOnlyOnATerminalAndClearedAtTheEnd) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  const Result terminal = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory(), true);
  EXPECT_TRUE(
      StartsWith(terminal.err, "\r\033[KScanned 1 folders, 1 items\r\033[Kcrear-sitemap-cli: "))
      << terminal.err;
  const Result pipe = RunCli({"--server=http://x", "--dir=/site"}, fs.Factory(), false);
  EXPECT_EQ(pipe.err.find("Scanned"), std::string::npos);
}

TEST(CommandLineTest, HelpAndVersion) {
  const Result help = RunCli({"--help"}, MemoryFileSystem().Factory());
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_NE(help.out.find("Usage: crear-sitemap-cli --server URL --dir FOLDER"), std::string::npos);
  EXPECT_NE(help.out.find("--on-error abort|ignore"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
  const Result version = RunCli({"--version"}, MemoryFileSystem().Factory());
  EXPECT_TRUE(StartsWith(version.out, "crear-sitemap-cli "));
}

TEST(CommandLineTest, ReportsAnOutputThatCannotBeWritten) {
  MemoryFileSystem fs;
  fs.AddFolder("/site");
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunCommandLine({"--server=http://x", "--dir=/site"}, out, err, fs.Factory()),
            kExitAborted);
  EXPECT_NE(err.str().find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace crear

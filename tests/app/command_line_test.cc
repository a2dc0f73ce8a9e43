#include "app/command_line.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"
#include "platform/real_file_system.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result RunCli(const std::vector<std::string>& args, const FileSystemFactory& factory) {
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err, factory);
  return {status, out.str(), err.str()};
}

const std::string kWarning = "Heu de proporcionar el directori local i el servidor web!\n";

TEST(CommandLineTest, WritesTheSitemapOfARealFolder) {
  TempDir dir;
  dir.Write("site/index.html", "<p>hi</p>");
  const Result r = RunCli({"--server", "http://www.example.cat", "--dir", dir / "site"},
                          RealFileSystemFactory());
  EXPECT_EQ(r.status, kExitDone);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("<?xml version='1.0' encoding='UTF-8'?>\r\n", 0), 0u);
  EXPECT_NE(r.out.find("<url><loc>http://www.example.cat/index.html</loc><lastmod>"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 11), "</urlset>\r\n");
}

TEST(CommandLineTest, ExitStatusesForUsageEmptyFieldsAndFailures) {
  MemoryFileSystem fs;
  fs.AddFile("/site/a.html");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err_starts;
  } cases[] = {
      {{"--server=http://x", "--dir=/site"}, kExitDone, ""},
      {{"--server", "http://x"}, kExitUsage, kWarning},
      {{"--dir", "/site"}, kExitUsage, kWarning},
      {{"--server=", "--dir=/site"}, kExitUsage, kWarning},
      {{"--server", "http://x", "--dir"},
       kExitUsage,
       "crear-sitemap-cli: option '--dir' needs a value"},
      {{"--colour"}, kExitUsage, "crear-sitemap-cli: unknown option '--colour'"},
      {{"--server", "http://x", "--dir", "/missing"},
       kExitAborted,
       "Error Inesperado: 2 Generado Por MemoryFileSystem -> No such file or directory: "
       "/missing\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunCli(c.args, fs.Factory());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << c.args[0];
    if (c.status != kExitDone) {
      EXPECT_EQ(r.out, "") << c.args[0];
    }
  }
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

TEST(CommandLineTest, HelpAndVersion) {
  const Result help = RunCli({"--help"}, MemoryFileSystem().Factory());
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_NE(help.out.find("Usage: crear-sitemap-cli --server URL --dir FOLDER"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
  const Result version = RunCli({"--version"}, MemoryFileSystem().Factory());
  EXPECT_EQ(version.out.rfind("crear-sitemap-cli ", 0), 0u);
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

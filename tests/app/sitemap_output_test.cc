#include "app/sitemap_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/check/sitemap_check.h"
#include "app/command_line.h"
#include "app/sets/sitemap_files.h"
#include "platform/atomic_file.h"
#include "tests/support/gunzip.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

namespace fs = std::filesystem;

using Result = CliResult;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// A site in memory with `pages` pages: past 50,000 its sitemap is split.
MemoryFileSystem Site(int pages) {
  MemoryFileSystem site;
  for (int i = 0; i < pages; ++i) site.AddFile("/site/p" + std::to_string(i) + ".html");
  return site;
}

std::vector<std::string> SplitArgs(const std::string& file, const std::string& url) {
  return {"--server=http://x.example", "--dir=/site", "--protocol=0.9", "-o", file,
          "--output-url=" + url};
}

TEST(SitemapOutputTest, SplitsIntoChildrenAndAnIndexPlainOrGzip) {
  const MemoryFileSystem site = Site(50'001);
  TempDir dir;
  for (const char* name : {"sitemap.xml", "sitemap.xml.gz"}) {
    SCOPED_TRACE(name);
    const bool gz = std::string(name).ends_with(".gz");
    const std::string file = dir / name;
    const Result r =
        RunCli(SplitArgs(file, "HTTP://X.example:80/maps/" + std::string(name)), site.Factory());
    ASSERT_EQ(r.status, kExitDone) << r.err;
    const auto read = [gz](const std::string& path) {
      return gz ? Gunzip(Slurp(path)) : Slurp(path);
    };
    const std::string index = read(file);
    EXPECT_NE(index.find("<sitemapindex xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"),
              std::string::npos);
    EXPECT_NE(index.find("<loc>HTTP://X.example:80/maps/" + ChildName(name, 1) + "</loc>"),
              std::string::npos);
    EXPECT_EQ(Count(read(ChildName(file, 1)), "<url>"), 50'000u);
    EXPECT_EQ(Count(read(ChildName(file, 2)), "<url>"), 1u);
    EXPECT_FALSE(fs::exists(ChildName(file, 3)));
    EXPECT_NE(r.err.find("split into 2 files and an index"), std::string::npos) << r.err;
    EXPECT_TRUE(CheckSitemap(file, std::time(nullptr)).problems.empty());
  }

  // --no-split keeps one file, with the warning; outside the site with no URL: refused.
  const Result one =
      RunCli({"--server=http://x.example", "--dir=/site", "--no-split", "-o", dir / "one.xml"},
             site.Factory());
  EXPECT_EQ(one.status, kExitDone);
  EXPECT_NE(one.err.find("warning: 50001 entries"), std::string::npos);
  const Result refused =
      RunCli({"--server=http://x.example", "--dir=/site", "-o", dir / "two.xml"}, site.Factory());
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_NE(refused.err.find("give its public URL with --output-url"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "two.xml"));
}

TEST(SitemapOutputTest, FilesNamedLikeChildrenThatNoIndexNamedAreKept) {
  const MemoryFileSystem site = Site(3);
  TempDir dir;
  dir.Write("keep/notes.txt", "notes");
  dir.Write("out/sitemap-3.xml", "hand-made");
  dir.Write("out/sitemap-2023.xml", "archive");
  dir.Write("out/report-1", "report");
  fs::create_symlink("../keep/notes.txt", dir / "out/sitemap-7.xml");
  for (const char* name : {"sitemap.xml", "report"}) {
    const Result r = RunCli(
        SplitArgs(dir / ("out/" + std::string(name)), "http://x.example/" + std::string(name)),
        site.Factory());
    ASSERT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(r.err.find("removed"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Slurp(dir / "out/sitemap-3.xml"), "hand-made");
  EXPECT_EQ(Slurp(dir / "out/sitemap-2023.xml"), "archive");
  EXPECT_EQ(Slurp(dir / "out/report-1"), "report");
  EXPECT_TRUE(fs::is_symlink(dir / "out/sitemap-7.xml"));
  EXPECT_EQ(Slurp(dir / "keep/notes.txt"), "notes");
}

TEST(SitemapOutputTest, RemovesOnlyTheRegularChildrenTheEarlierIndexNamed) {
  TempDir dir;
  const std::string file = dir / "out/sitemap.xml";
  // An earlier run of four children; the fourth's name now holds a link, the third a copy
  // the user keeps as a folder.
  dir.Write("keep/notes.txt", "notes");
  std::string index = "<?xml version='1.0' encoding='UTF-8'?>\r\n<sitemapindex xmlns='x'>\r\n";
  for (int i = 1; i <= 5; ++i) {
    index +=
        "<sitemap><loc>http://x.example/sitemap-" + std::to_string(i) + ".xml</loc></sitemap>\r\n";
  }
  index += "<sitemap><loc>http://x.example/notes.txt</loc></sitemap>\r\n</sitemapindex>\r\n";
  dir.Write("out/sitemap.xml", index);
  for (int i : {1, 2, 3}) dir.Write("out/sitemap-" + std::to_string(i) + ".xml", "old");
  fs::create_symlink("../keep/notes.txt", dir / "out/sitemap-4.xml");
  fs::create_directory(dir / "out/sitemap-5.xml");
  dir.Write("out/notes.txt", "named by the index, but not a child's name");

  const Result split =
      RunCli(SplitArgs(file, "http://x.example/sitemap.xml"), Site(50'001).Factory());
  ASSERT_EQ(split.status, kExitDone) << split.err;
  EXPECT_NE(Slurp(dir / "out/sitemap-2.xml"), "old");
  EXPECT_FALSE(fs::exists(dir / "out/sitemap-3.xml"));
  EXPECT_NE(split.err.find("removed " + (dir / "out/sitemap-3.xml")), std::string::npos)
      << split.err;
  EXPECT_TRUE(fs::is_symlink(dir / "out/sitemap-4.xml"));
  EXPECT_TRUE(fs::is_directory(dir / "out/sitemap-5.xml"));
  EXPECT_TRUE(fs::exists(dir / "out/notes.txt"));

  // A run that does not split removes the children of the index it replaces; quietly
  // with -q.
  std::vector<std::string> args = SplitArgs(file, "http://x.example/sitemap.xml");
  args.push_back("-q");
  const Result one = RunCli(args, Site(3).Factory());
  ASSERT_EQ(one.status, kExitDone) << one.err;
  EXPECT_EQ(one.err, "");
  EXPECT_FALSE(fs::exists(dir / "out/sitemap-1.xml"));
  EXPECT_FALSE(fs::exists(dir / "out/sitemap-2.xml"));
  EXPECT_EQ(Count(Slurp(file), "<url>"), 3u);
  EXPECT_EQ(Slurp(dir / "keep/notes.txt"), "notes");
}

TEST(SitemapOutputTest, ALinkAtAChildsNameIsReplacedNeverWrittenThrough) {
  TempDir dir;
  dir.Write("keep/notes.txt", "notes");
  fs::create_directory(dir / "site");
  fs::create_symlink("../keep/notes.txt", dir / "site/sitemap-2.xml");
  const Result r = RunCli(SplitArgs(dir / "site/sitemap.xml", "http://x.example/sitemap.xml"),
                          Site(50'001).Factory());
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(Slurp(dir / "keep/notes.txt"), "notes");
  EXPECT_FALSE(fs::is_symlink(dir / "site/sitemap-2.xml"));
  EXPECT_EQ(Count(Slurp(dir / "site/sitemap-2.xml"), "<url>"), 1u);
}

TEST(SitemapOutputTest, ASetThatCannotBeWrittenWholeLeavesTheOldSetAsItWas) {
  TempDir dir;
  const std::string file = dir / "out/sitemap.xml";
  dir.Write("out/sitemap.xml", "old index");
  dir.Write("out/sitemap-1.xml", "old child");
  fs::create_directory(dir / "out/sitemap-2.xml");  // the second child cannot be written
  const Result r = RunCli(SplitArgs(file, "http://x.example/sitemap.xml"), Site(50'001).Factory());
  EXPECT_EQ(r.status, kExitAborted);
  EXPECT_NE(r.err.find("cannot write the sitemap: Is a directory"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(file), "old index");
  EXPECT_EQ(Slurp(dir / "out/sitemap-1.xml"), "old child");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sitemap-1.xml", "sitemap-2.xml", "sitemap.xml"}));
}

TEST(SitemapOutputTest, OutputUrlAndServerAreCheckedAndNoPasswordIsShown) {
  const MemoryFileSystem site = Site(1);
  TempDir dir;
  const struct {
    std::string server, output_url;
    const char* problem;  // "" when accepted
  } cases[] = {
      {"http://x.example", "foo", "--output-url 'foo' is not an absolute http or https URL"},
      {"http://x.example", "http://x.example/a b/s.xml", "holds a blank or a control character"},
      {"http://x.example", "http://y.example/s.xml", "is not on the site of --server"},
      {"http://x.example", "https://x.example/s.xml", "is not on the site of --server"},
      {"http://x.example", "http:///s.xml", "has no host"},
      {"http://x.example", "HTTP://X.EXAMPLE:80/m%C3%A0ps/s.xml", ""},
      {"http://x.example", "http://u:secret@x.example/s.xml",
       "--output-url holds a user name or password"},
      {"http://user:secret@x.example", "", "--server holds a user name or password"},
      {"http://x.example/?lang=ca", "", "holds a query"},
      {"http://x.example/#top", "", "holds a fragment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server + " " + c.output_url);
    std::vector<std::string> args = {"--server", c.server, "--dir=/site", "-o", dir / "s.xml"};
    if (!c.output_url.empty()) args.push_back("--output-url=" + c.output_url);
    const Result r = RunCli(args, site.Factory());
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(r.status, kExitDone) << r.err;
    } else {
      EXPECT_EQ(r.status, kExitUsage);
      EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
  }
}

TEST(SitemapOutputTest, TheChildrensUrlsHaveTheirPathsPercentEncoded) {
  TempDir dir;
  const std::string file = dir / "s.xml";
  const Result r =
      RunCli(SplitArgs(file, "http://x.example/m\xC3\xA0ps/a%20b/s.xml"), Site(50'001).Factory());
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(Slurp(file).find("<loc>http://x.example/m%C3%A0ps/a%20b/s-1.xml</loc>"),
            std::string::npos)
      << Slurp(file);
}

TEST(SitemapOutputTest, TheTextFormatIsOneUrlALineSplitAsTheXmlIs) {
  TempDir dir;
  MemoryFileSystem site = Site(3);
  site.AddFile("/site/a&b.html");
  const CliResult plain = RunCli(
      {"--server=http://x.example", "--dir=/site", "-o", dir / "s.txt", "-q"}, site.Factory());
  ASSERT_EQ(plain.status, kExitDone) << plain.err;
  EXPECT_EQ(Slurp(dir / "s.txt"),
            "http://x.example/a&b.html\nhttp://x.example/p0.html\nhttp://x.example/p1.html\n"
            "http://x.example/p2.html\n");
  EXPECT_EQ(Gunzip(Slurp(
                RunCli({"--server=http://x.example", "--dir=/site", "-o", dir / "s.txt.gz", "-q"},
                       site.Factory())
                            .status == kExitDone
                    ? dir / "s.txt.gz"
                    : dir / "none")),
            Slurp(dir / "s.txt"));
  // A second run over a changed site replaces the text, and --changes reads it.
  site.Remove("/site/p1.html");
  const CliResult second = RunCli(
      {"--server=http://x.example", "--dir=/site", "-o", dir / "s.txt", "--changes", "-", "-q"},
      site.Factory());
  ASSERT_EQ(second.status, kExitDone) << second.err;
  EXPECT_EQ(second.out, "- http://x.example/p1.html\n");
  EXPECT_EQ(Slurp(dir / "s.txt"),
            "http://x.example/a&b.html\nhttp://x.example/p0.html\nhttp://x.example/p2.html\n");
  // format = "text" in the settings writes text whatever the name.
  site.AddFile("/site/crear-sitemap.toml", "format = \"text\"\n");
  ASSERT_EQ(RunCli({"--server=http://x.example", "--dir=/site", "-o", dir / "t.xml", "-q"},
                   site.Factory())
                .status,
            kExitDone);
  EXPECT_EQ(Slurp(dir / "t.xml"), Slurp(dir / "s.txt"));

  // Past 50,000 URLs: text children, and an index, which has only an XML form.
  const CliResult split = RunCli({"--server=http://x.example", "--dir=/site", "-o", dir / "big.txt",
                                  "--output-url=http://x.example/big.txt", "-q"},
                                 Site(50'001).Factory());
  ASSERT_EQ(split.status, kExitDone) << split.err;
  EXPECT_EQ(Count(Slurp(dir / "big-1.txt"), "\n"), 50'000u);
  EXPECT_EQ(Slurp(dir / "big-2.txt").find("<"), std::string::npos);
  EXPECT_NE(Slurp(dir / "big.txt").find("<loc>http://x.example/big-2.txt</loc>"),
            std::string::npos);
}

// The frame of the texts below.
const std::string kHead =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- generator='x'-->\r\n"
    "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>\r\n";
const std::string kTail = "</urlset>\r\n";

std::string Entry(int i, std::size_t pad = 0) {
  return "<url><loc>http://x.example/p" + std::to_string(i) + ".html?" + std::string(pad, 'q') +
         "</loc><lastmod>2020-0" + std::to_string(1 + i % 9) + "-01</lastmod></url>\r\n";
}

// An engine-like text of `entries` entries, each padded with `pad` bytes.
std::string Text(int entries, std::size_t pad = 0) {
  std::string text = kHead;
  for (int i = 0; i < entries; ++i) text += Entry(i, pad);
  return text + kTail;
}

// The files in `folder`, by name.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = Slurp(entry.path().string());
  }
  return files;
}

OutputOptions To(const std::string& file, std::uint64_t max_entries = 1000,
                 std::uint64_t max_bytes = kMaxBytes) {
  OutputOptions options;
  options.file = file;
  options.output_url = "http://x.example/" + fs::path(file).filename().string();
  options.ns = "http://www.sitemaps.org/schemas/sitemap/0.9";
  options.jobs = 3;
  static Workers workers(3);  // the children compressed on threads of their own
  options.workers = &workers;
  options.max_entries = max_entries;
  options.max_bytes = max_bytes;
  return options;
}

const auto kNothingToSay = [](const std::string& line) { ADD_FAILURE() << line; };

// Hands `sink` the frame's lines and the entries of Text(entries, pad), typed as the engine
// hands them.
void Feed(EntrySink& sink, int entries, std::size_t pad = 0) {
  for (std::size_t at = 0; at < kHead.size();) {
    const std::size_t end = kHead.find("\r\n", at);
    sink.Frame(std::string_view(kHead).substr(at, end - at));
    at = end + 2;
  }
  for (int i = 0; i < entries; ++i) {
    std::string line = Entry(i, pad);
    line.resize(line.size() - 2);
    const std::string url =
        "http://x.example/p" + std::to_string(i) + ".html?" + std::string(pad, 'q');
    const std::string lastmod = "2020-0" + std::to_string(1 + i % 9) + "-01";
    sink.Entry(SitemapEntry{line, url, lastmod, {}, {}, {}, std::nullopt, std::nullopt});
  }
  sink.Frame("</urlset>");
}

// Writes the set of Text(entries, pad) as `options` say and puts it in place, as the
// command line's set of outputs does.
OutputResult Write(const OutputOptions& options, int entries, std::size_t pad,
                   const std::function<void(const std::string&)>& say) {
  FileSetWriter set;
  SitemapWriter writer(options, set, kTail);
  Feed(writer, entries, pad);
  const OutputResult result = writer.Stage();
  if (result.ending != OutputResult::Ending::kWritten) {
    say(writer.failure());
    return result;
  }
  set.Commit();
  writer.RemoveEarlierChildren(say);
  return result;
}

// What a file of the set holds, gunzipped where it is gzip.
std::string Plain(const std::string& bytes) {
  return bytes.starts_with("\x1f\x8b") ? Gunzip(bytes) : bytes;
}

TEST(SitemapOutputTest, SplitsAtEitherLimitKeepingTheFrame) {
  const struct {
    int entries;
    std::uint64_t max_entries, max_bytes;
    std::vector<std::size_t> sizes;  // entries in each child; one number: no index
  } cases[] = {
      {10, 10, 1 << 20, {10}},  // exactly at the limit: one file
      {11, 10, 1 << 20, {10, 1}},
      {25, 10, 1 << 20, {10, 10, 5}},
      {0, 10, 1 << 20, {0}},
      // Room for the frame and four entries (0 stands for that size below).
      {9, 100, 0, {4, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string text = Text(c.entries);
    const std::uint64_t max_bytes =
        c.max_bytes != 0 ? c.max_bytes : kHead.size() + kTail.size() + 4 * Entry(0).size();
    TempDir dir;
    const OutputResult result =
        Write(To(dir / "s.xml", c.max_entries, max_bytes), c.entries, 0, kNothingToSay);
    ASSERT_EQ(result.ending, OutputResult::Ending::kWritten);
    ASSERT_EQ(result.files, c.sizes.size());
    if (c.sizes.size() == 1) {
      EXPECT_EQ(Slurp(dir / "s.xml"), text);
      continue;
    }
    std::string joined;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string file = Slurp(dir / ("s-" + std::to_string(i + 1) + ".xml"));
      EXPECT_EQ(Count(file, "<url>"), c.sizes[i]);
      EXPECT_EQ(file.rfind(kHead, 0), 0u);
      EXPECT_EQ(file.substr(file.size() - kTail.size()), kTail);
      EXPECT_LE(file.size(), max_bytes);
      joined += file.substr(kHead.size(), file.size() - kHead.size() - kTail.size());
    }
    EXPECT_EQ(kHead + joined + kTail, text);
    EXPECT_EQ(Count(Slurp(dir / "s.xml"), "<sitemap>"), c.sizes.size());
  }
}

TEST(SitemapOutputTest, SplitsPastTheNewsEntriesAFileMayHold) {
  TempDir dir;
  OutputOptions options = To(dir / "s.xml");
  options.max_news = 3;
  FileSetWriter set;
  SitemapWriter writer(options, set, kTail);
  for (std::size_t at = 0; at < kHead.size();) {
    const std::size_t end = kHead.find("\r\n", at);
    writer.Frame(std::string_view(kHead).substr(at, end - at));
    at = end + 2;
  }
  // Seven news entries, then three plain ones: 3 + 3 news, then 1 with the plain ones.
  for (int i = 0; i < 10; ++i) {
    std::string line = Entry(i);
    line.resize(line.size() - 2);
    const std::string url = "http://x.example/p" + std::to_string(i) + ".html?";
    writer.Entry(SitemapEntry{line,
                              url,
                              "2020-01-01",
                              {},
                              {},
                              {},
                              std::nullopt,
                              std::nullopt,
                              i < 7 ? "<news:news/>" : ""});
  }
  writer.Frame("</urlset>");
  const OutputResult result = writer.Stage();
  ASSERT_EQ(result.ending, OutputResult::Ending::kWritten) << writer.failure();
  set.Commit();
  ASSERT_EQ(result.files, 3u);
  for (const auto& [child, entries] : {std::pair{1, 3u}, {2, 3u}, {3, 4u}}) {
    EXPECT_EQ(Count(Slurp(dir / ("s-" + std::to_string(child) + ".xml")), "<url>"), entries);
  }
}

// Every shape of set, split by either limit or not, compressed or not, as XML or text,
// holds the entries it was handed, in order, its children's newest dates in the index.
TEST(SitemapOutputTest, EveryShapeOfSetHoldsTheEntriesItWasHanded) {
  const struct {
    const char* name;
    bool split;
    int entries;
    std::size_t pad;
    std::uint64_t max_bytes;
    std::size_t files;
  } cases[] = {
      {"s.xml", true, 3'001, 0, kMaxBytes, 5},
      {"s.xml.gz", true, 3'001, 0, kMaxBytes, 5},
      {"s.txt", true, 3'001, 0, kMaxBytes, 5},
      {"s.txt.gz", true, 3'001, 0, kMaxBytes, 5},
      {"n.xml", false, 3'001, 0, kMaxBytes, 1},
      {"n.xml.gz", false, 3'001, 0, kMaxBytes, 1},
      {"n.txt", false, 3'001, 0, kMaxBytes, 1},
      {"b.xml", true, 900, 100, 50'000, 5},
      {"one.xml.gz", true, 3, 0, kMaxBytes, 1},
      // Over a MiB held before the first cut, or before the text ends unsplit: read back
      // from where it waited.
      {"w.xml", true, 2'500, 1'100, kMaxBytes, 4},
      {"w.xml.gz", true, 2'500, 1'100, kMaxBytes, 4},
      {"w.txt", true, 2'500, 1'100, kMaxBytes, 4},
      {"o.xml", true, 999, 2'000, kMaxBytes, 1},
      {"o.xml.gz", true, 999, 2'000, kMaxBytes, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputOptions options = To("", 1000, c.max_bytes);
    options.split = c.split;
    TempDir dir;
    options.file = dir / c.name;
    const OutputResult result = Write(options, c.entries, c.pad, kNothingToSay);
    ASSERT_EQ(result.ending, OutputResult::Ending::kWritten);
    EXPECT_EQ(result.files, c.files == 1 ? 1 : c.files - 1);
    const auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), c.files);
    const bool text = std::string_view(c.name).find(".txt") != std::string_view::npos;
    std::string joined, expected;
    for (int i = 0; i < c.entries; ++i) {
      expected += text ? "http://x.example/p" + std::to_string(i) + ".html?" +
                             std::string(c.pad, 'q') + "\n"
                       : Entry(i, c.pad);
    }
    for (std::size_t i = 0; i < (c.files == 1 ? 1 : c.files - 1); ++i) {
      std::string name = c.files == 1 ? c.name : ChildName(c.name, int(i) + 1);
      std::string file = Plain(files.at(name));
      if (!text) file = file.substr(kHead.size(), file.size() - kHead.size() - kTail.size());
      joined += file;
    }
    EXPECT_EQ(joined, expected);
    if (c.files > 1) {
      EXPECT_NE(Plain(files.at(c.name)).find("<lastmod>2020-09-01</lastmod>"), std::string::npos);
    }
  }
}

// Children written during the run are temporaries until the set is put in place: a run
// that ends without it, or whose disk fills, leaves the old set and nothing else.
TEST(SitemapOutputTest, AWriterNotFinishedOrFailedLeavesTheOldSet) {
  TempDir dir;
  dir.Write("s.xml", "old index");
  dir.Write("s-1.xml", "old child");
  const auto old = FilesIn(dir.path());
  {
    FileSetWriter set;
    SitemapWriter writer(To(dir / "s.xml"), set, kTail);
    Feed(writer, 3'001);
    EXPECT_GT(FilesIn(dir.path()).size(), old.size());  // children staged beside
  }
  EXPECT_TRUE(FilesIn(dir.path()) == old);

  {
    FileSetWriter set;
    SitemapWriter writer(To(dir / "s.xml"), set, kTail);
    {
      const FileSizeLimit full_disk(16 * 1024);  // less than a child
      Feed(writer, 3'001);
    }
    EXPECT_EQ(writer.Stage().ending, OutputResult::Ending::kFailed);
    EXPECT_EQ(writer.failure(), "cannot write the sitemap: File too large: " + (dir / "s-1.xml"));
  }
  EXPECT_TRUE(FilesIn(dir.path()) == old);
}

// A run that aborts after its first children were written replaces nothing.
TEST(SitemapOutputTest, ARunAbortedAfterItsFirstChildrenReplacesNothing) {
  TempDir dir;
  dir.Write("s.xml", "old index");
  dir.Write("s-1.xml", "old child");
  const auto old = FilesIn(dir.path());
  MemoryFileSystem site = Site(60'000);
  site.AddFile("/site/z/late.html");
  site.FailNext(MemoryFileSystem::Call::kFiles, "/site/z");
  for (const char* output : {"-o", ""}) {
    SCOPED_TRACE(output);
    std::vector<std::string> args = SplitArgs(dir / "s.xml", "http://x.example/s.xml");
    if (*output == '\0') args.resize(3);  // to standard output
    const Result r = RunCli(args, site.Factory());
    EXPECT_EQ(r.status, kExitAborted);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FilesIn(dir.path()) == old);
    site.FailNext(MemoryFileSystem::Call::kFiles, "/site/z");
  }
}

}  // namespace
}  // namespace crear

// Covers app/cli_main.cc and the whole program through it (app/command_line.cc and all it
// calls). Runs the built crear-sitemap-cli on a real tree of hostile names, validates its output
// against the Sitemaps 0.84 schema, and checks that every <loc> decodes to an item's path.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/protocol/xml_escape.h"
#include "platform/text.h"
#include "tests/support/git_repo.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

// Runs the built program through a shell, or by fork and execv where the test needs its process id
// or a broken pipe, and judges it by exit status, text and the files left behind. Each test works
// in its own TempDir, and Shell hands back the status with the captured output. The redirections
// in a command decide whether that output is the sitemap, the messages or both. The text is then
// searched for tags, or handed to xmllint, to the program's own --check or to git log for a second
// opinion. Two helpers turn a sitemap into a map of dates and a folder into a map of bytes, so
// that whole results can be compared at once.
constexpr char kBase[] = "http://www.example.cat";

TEST(CliEndToEndTest, HostileNamesGiveASchemaValidSitemapThatDecodesBack) {
  TempDir dir;
  // These names are both the files to write and the paths expected back, so the last comparison
  // catches a lost, an extra or a wrongly escaped name alike. They mix XML's special characters, a
  // tab, a leading space, UTF-8, a lone Latin-1 byte and characters that have a meaning of their
  // own in a URL.
  const std::set<std::string> listed = {
      "/a b.html",         "/amp&apos'quot\"lt<gt>.html",
      "/com,ma.html",      "/tab\t.html",
      "/\xC3\xA9.html",    "/\xE2\x80\x99.pdf",
      "/\xE9-latin1.html", "/sub dir/p.html",
      "/100%.html",        "/q?#[x].txt",
      "/pct%41.html",      "/back\\slash.html",
      "/ lead.html",
  };
  for (const std::string& path : listed) dir.Write("site" + path, "<p>" + path + "</p>");
  // None of the next four may be listed: robots.txt, a name whose extension ends in a space, a
  // page in a logs folder, and a FIFO. They are absent from `listed`, so one that slipped through
  // would make the sets differ.
  dir.Write("site/robots.txt");
  dir.Write("site/trail.html ");  // its extension is "html "
  dir.Write("site/logs/hidden.html");
  // The name ends in .html but this is no regular file. Opening a FIFO to read it blocks until a
  // writer comes, so a run that judged by name alone could hang here.
  ASSERT_EQ(mkfifo((dir / "site/pipe.html").c_str(), 0600), 0);

  const auto [status, out] = Shell(std::string(CREAR_SITEMAP_CLI) + " --server " + kBase +
                                   " --dir " + Quote(dir / "site"));
  ASSERT_EQ(status, 0);
  // The stream is a temporary, closed at the end of the statement, so xmllint finds the whole text
  // on disk. Binary mode keeps the bytes as the program wrote them.
  std::ofstream(dir / "sitemap.xml", std::ios::binary) << out;

  const auto [valid, ignored] = Shell("xmllint --noout --schema " + Quote(CREAR_SITEMAP_SCHEMA) +
                                      " " + Quote(dir / "sitemap.xml") + " 2>&1");
  EXPECT_EQ(valid, 0) << ignored;

  std::set<std::string> decoded;
  // The body moves `at` to the closing tag, so the next find goes on from there and the loop needs
  // no increment. The 5 below is the length of "<loc>".
  for (std::size_t at = 0; (at = out.find("<loc>", at)) != std::string::npos;) {
    const std::size_t end = out.find("</loc>", at);
    const std::string loc = out.substr(at + 5, end - at - 5);
    // Printable ASCII without the space, 33 to 126. A tab, a space or a raw byte such as 0xC3 in
    // the name must have been escaped before it got here.
    for (unsigned char c : loc) EXPECT_TRUE(c > 32 && c < 127) << loc;
    // The layers come off in the reverse order of writing: XML entities first, then percent
    // escapes. ASSERT guards the dereference two lines down.
    const std::optional<std::string> unescaped = XmlUnescape(loc);
    ASSERT_TRUE(unescaped) << loc;
    const std::string url = PercentDecode(*unescaped);
    // A search backwards from position 0 can match at the very start or not at all, which makes
    // this a prefix test. It also makes the substr that follows valid.
    ASSERT_EQ(url.rfind(kBase, 0), 0u) << url;
    decoded.insert(url.substr(std::strlen(kBase)));
    at = end;
  }
  // Every "%" of a name is escaped, so "pct%41.html" decodes back to itself, as the web
  // server reads it, and not to "pctA.html".
  EXPECT_EQ(decoded, listed);
}

// What a run writes, its own check accepts: every fixture site, with the options that
// change what is written, in each format.
TEST(CliEndToEndTest, EveryFixturesOutputPassesItsOwnCheck) {
  TempDir dir;
  for (const char* name : {"a b.html", "amp&apos'quot\"lt<gt>.html", "\xC3\xA9.html",
                           "back\\slash.html", "100%.html", "q?#[x].txt", "sub dir/index.html"}) {
    dir.Write(std::string("hostile/") + name, "<html lang=ca><title>t</title><img src=a.png>");
  }
  const std::string data = CREAR_SITEMAP_TEST_DATA;
  const std::string sites[] = {
      "--dir " + Quote(CREAR_SITEMAP_SAMPLE_SITE),
      "--dir " + Quote(dir / "hostile"),
      "--dir " + Quote(data + "/links-site") + " --config " + Quote(data + "/links-site.toml"),
      "--dir " + Quote(data + "/rules-site") + " --config " + Quote(data + "/rules-site.toml"),
  };
  // Four sites, five sets of options and three file names make 60 runs, each followed by a check
  // of what it wrote.
  const char* options[] = {"", "--urls clean", "--urls folders --protocol 0.9",
                           "--robots --canonical --redirects any",
                           "--protocol 0.9 --alternates --images"};
  for (const std::string& site : sites) {
    for (const char* option : options) {
      // The three commands differ in the -o name alone, so its extension is what selects XML,
      // plain text or gzip.
      for (const char* file : {"s.xml", "s.txt", "s.xml.gz"}) {
        SCOPED_TRACE(site + " " + option + " -o " + file);
        const std::string out = dir / file;
        const auto [status, ignored] =
            Shell(std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " " + site + " " +
                  option + " -o " + Quote(out) + " 2>&1");
        // A failed run ends the test here. The output names are used again by later runs, so going
        // on could check the file that an earlier run had left.
        ASSERT_EQ(status, 0) << ignored;
        const auto [checked, verdict] =
            Shell(std::string(CREAR_SITEMAP_CLI) + " --check " + Quote(out) + " 2>&1");
        EXPECT_EQ(checked, 0) << verdict;
      }
    }
  }
}

TEST(CliEndToEndTest, PlainTreeGivesASchemaValidSitemap) {
  TempDir dir;
  const std::string xml = dir / "sitemap.xml";
  // The program writes the file itself through -o, whereas the test of hostile names saves the
  // captured standard output. The schema has to accept both routes.
  const auto [status, ignored] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " +
            Quote(CREAR_SITEMAP_SAMPLE_SITE) + " -o " + Quote(xml));
  ASSERT_EQ(status, 0);
  const auto [valid, report] =
      Shell("xmllint --noout --schema " + Quote(CREAR_SITEMAP_SCHEMA) + " " + Quote(xml) + " 2>&1");
  EXPECT_EQ(valid, 0) << report;
}

TEST(CliEndToEndTest, RelativeFolderGivesTheSameUrlsAsTheAbsolutePath) {
  TempDir dir;
  dir.Write("site/index.html");
  dir.Write("site/robots.txt");
  dir.Write("site/trail.html ");  // its extension is "html "
  // The folder name holds a dot, so anything that looked for an extension in the whole path, and
  // not in the last name, could go wrong on it.
  dir.Write("site/docs/v1.2/a.pdf");
  const std::string cli = std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase;
  const auto [status, absolute] = Shell(cli + " --dir " + Quote(dir / "site"));
  ASSERT_EQ(status, 0);
  // The absolute run is the yardstick for the rest, so it is checked first: it must hold the
  // nested file and leave out robots.txt. Without this, outputs that were wrong in the same way
  // would still agree.
  EXPECT_NE(absolute.find("/docs/v1.2/a.pdf</loc>"), std::string::npos);
  EXPECT_EQ(absolute.find("robots.txt"), std::string::npos);
  // From inside the site the folder is typed as dots and slashes, with no name of its own. The
  // whole texts are compared, so a stray "./" or a doubled slash in one URL is enough to fail.
  for (const char* typed : {".", "./", ".//"}) {
    EXPECT_EQ(Shell("cd " + Quote(dir / "site") + " && " + cli + " --dir " + typed).second,
              absolute)
        << typed;
  }
  // From the parent folder the name itself is typed, with and without a leading "./" and trailing
  // slashes, none of which may reach a URL.
  for (const char* typed : {"site", "site/", "./site", "site//"}) {
    EXPECT_EQ(Shell("cd " + Quote(dir.path()) + " && " + cli + " --dir " + typed).second, absolute)
        << typed;
  }
}

TEST(CliEndToEndTest, FullDiskFailsClearlyAndLeavesNoTemporaryFile) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) dir.Write("site/page" + std::to_string(i) + ".html");
  // The output folder lies outside the site and starts empty, so the check at the end sees both a
  // partial sitemap and a temporary file made beside it.
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);
  // ulimit -f counts 1,024-byte blocks: the sitemap needs more than 4.
  const auto [status, report] =
      Shell("ulimit -f 4; " + std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " +
            Quote(dir / "site") + " -o " + Quote(out + "/sitemap.xml") + " 2>&1");
  // A write past the limit raises SIGXFSZ, which by default ends the process. An ordinary status
  // of 1 with a message shows that the program got the error from the write and lived to report
  // it.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report, "crear-sitemap-cli: cannot write the sitemap: File too large: " + out +
                        "/sitemap.xml\n");
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST(CliEndToEndTest, LinksToFoldersAreNotWalkedUnlessAskedAndThenOnce) {
  TempDir dir;
  // Seven sibling folders, each linking to all the others, and links out of the site.
  for (int i = 0; i < 7; ++i) dir.Write("site/f" + std::to_string(i) + "/p.html");
  // Each folder gets six links, 42 in all. A walk that followed them without remembering where it
  // had been could go round through f0/l1/l0 and on, with new paths for the same pages.
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      if (i != j) {
        std::filesystem::create_directory_symlink(
            "../f" + std::to_string(j),
            dir / ("site/f" + std::to_string(i) + "/l" + std::to_string(j)));
      }
    }
  }
  dir.Write("outside/secret.html");
  // Two ways out of the site: an absolute link to the root of the file system, and a relative one
  // that is resolved from site/ and so reaches the folder next to it.
  std::filesystem::create_directory_symlink("/", dir / "site/system");
  std::filesystem::create_directory_symlink("../outside", dir / "site/out");
  const std::string cli =
      std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " + Quote(dir / "site");
  // Both runs must give the same seven pages. Without the option the links are passed over; with
  // it a folder may be entered through a link, but its page is still listed once.
  for (const char* options : {"", " --follow-links"}) {
    SCOPED_TRACE(options);
    const auto [status, out] = Shell(cli + options);
    EXPECT_EQ(status, 0);
    std::size_t entries = 0;
    // Stepping one character past each match makes the next find look for a new one; without it
    // the loop would find the same tag for ever.
    for (std::size_t at = 0; (at = out.find("<url>", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 7u);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("/system/"), std::string::npos);
  }
  // Asked why, it names the links it did not follow out, and those it had walked already.
  const auto [status, said] = Shell(cli + " --follow-links --explain 2>&1 >/dev/null");
  // Redirections apply from left to right: standard error takes over the captured pipe before
  // standard output goes to /dev/null, so `said` holds the messages without the sitemap.
  EXPECT_EQ(status, 0);
  EXPECT_NE(said.find("left out out/: link outside the site\n"), std::string::npos) << said;
  EXPECT_NE(said.find("left out system/: link outside the site\n"), std::string::npos) << said;
  // l1 in f0 leads to f1, and l0 in there leads back to f0, where the walk came from. That this
  // path is named at all shows that the first link was followed and the second stopped.
  EXPECT_NE(said.find("left out f0/l1/l0/: walked already\n"), std::string::npos) << said;
}

// A followed link is judged by where it leads: a link to a version-control folder, or into
// one, is never walked, whatever its own name.
TEST(CliEndToEndTest, ALinkIntoAVersionControlFolderIsNeverWalked) {
  TempDir dir;
  dir.Write("site/index.html");
  // Ordinary folders with these names are enough: no repository is made, so the program has to go
  // by the name of the folder that a link reaches.
  dir.Write("site/.git/secret.html");
  dir.Write("site/.git/objects/inside.html");
  dir.Write("site/docs/.hg/store.html");
  // The three links lead to .git itself, to a folder inside it, and to an .hg one level down.
  // Their own names give no hint of that, and the last even looks like a page's.
  std::filesystem::create_directory_symlink(".git", dir / "site/repo");
  std::filesystem::create_directory_symlink(".git/objects", dir / "site/objects");
  std::filesystem::create_directory_symlink("docs/.hg", dir / "site/index.html.d");
  dir.Write("site/public/page.html");
  // The counterpart: a link to an ordinary folder, which shows that the rule does not simply
  // refuse every link.
  std::filesystem::create_directory_symlink("public", dir / "site/alias");
  const auto [status, out] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --follow-links --explain" + " --server " + kBase +
            " --dir " + Quote(dir / "site") + " 2>&1");
  EXPECT_EQ(status, 0) << out;
  // The text holds both the sitemap and the explanations, so the hidden pages may not be mentioned
  // even as left out. The links are named, but nothing behind them.
  for (const char* hidden : {"secret", "inside", "store"}) {
    EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << "\n" << out;
  }
  for (const char* line :
       {"left out repo/: version control\n", "left out objects/: version control\n",
        "left out index.html.d/: version control\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // A link to anything else is walked as before, under its own name or once elsewhere.
  EXPECT_TRUE(out.find("/public/page.html</loc>") != std::string::npos ||
              out.find("/alias/page.html</loc>") != std::string::npos)
      << out;
}

TEST(CliEndToEndTest, SiteSettingsShapeTheSitemapAndTheOptionsOverrideThem) {
  TempDir dir;
  // No option names this file: the program finds it at the root of the folder given by --dir. Each
  // setting except protocol and priority has a file below that it lets in or keeps out.
  dir.Write("site/crear-sitemap.toml", R"(
protocol = "0.9"
priority = "none"
extensions = ["html", "svg"]
folder_words = ["private"]
exclude = ["drafts/**", "*.bak.html"]
)");
  dir.Write("site/index.html");
  dir.Write("site/logo.svg");
  dir.Write("site/old.bak.html");
  dir.Write("site/doc.pdf");  // no longer a listed extension
  dir.Write("site/drafts/a.html");
  dir.Write("site/private/b.html");
  dir.Write("site/logs/c.html");  // "logs" is no longer a folder word
  const std::string cli =
      std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " + Quote(dir / "site");
  const auto [status, out] = Shell(cli);
  ASSERT_EQ(status, 0);
  EXPECT_NE(out.find("<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'>"),
            std::string::npos);
  std::set<std::string> locs;
  for (std::size_t at = 0; (at = out.find("<loc>", at)) != std::string::npos; ++at) {
    locs.insert(out.substr(at + 5, out.find("</loc>", at) - at - 5));
  }
  // Of the seven pages and images, doc.pdf falls to the extension list, old.bak.html and
  // drafts/a.html to the exclude patterns, and private/b.html to the folder word. The settings
  // file lies in the site too, but toml is no listed extension. Three remain.
  EXPECT_EQ(locs, (std::set<std::string>{std::string(kBase) + "/index.html",
                                         std::string(kBase) + "/logo.svg",
                                         std::string(kBase) + "/logs/c.html"}));
  EXPECT_EQ(out.find("<priority>"), std::string::npos);
  std::ofstream(dir / "sitemap.xml", std::ios::binary) << out;
  const auto [valid, report] = Shell("xmllint --noout --schema " + Quote(CREAR_SITEMAP_SCHEMA_0_9) +
                                     " " + Quote(dir / "sitemap.xml") + " 2>&1");
  EXPECT_EQ(valid, 0) << report;

  // The options win over the file; another file can be named.
  const auto [overridden, text] = Shell(cli + " --protocol 0.84 --priority 0.8 --lastmod none");
  EXPECT_EQ(overridden, 0);
  EXPECT_NE(text.find("sitemap/0.84'>"), std::string::npos);
  // With priority directly after loc, one search proves two things: --lastmod none removed the
  // date, and --priority 0.8 won over the "none" of the file.
  EXPECT_NE(text.find("<loc>http://www.example.cat/index.html</loc><priority>0.8</priority>"),
            std::string::npos)
      << text;
  // A list in a settings file replaces the one in force and does not add to it: naming pdf alone
  // brings doc.pdf in and puts index.html out.
  dir.Write("other.toml", "extensions = [\"pdf\"]\n");
  const auto [named, pdf_only] = Shell(cli + " --config " + Quote(dir / "other.toml"));
  EXPECT_EQ(named, 0);
  EXPECT_NE(pdf_only.find("/doc.pdf</loc>"), std::string::npos);
  EXPECT_EQ(pdf_only.find("/index.html</loc>"), std::string::npos);

  // A bad file stops the run before anything is written.
  dir.Write("site/crear-sitemap.toml", "protocol = \"0.9\"\ncolour = \"blue\"\n");
  const auto [refused, message] = Shell(cli + " -o " + Quote(dir / "out.xml") + " 2>&1");
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(message, "crear-sitemap-cli: settings refused: " + (dir / "site/crear-sitemap.toml") +
                         ":2: colour: is not a setting\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.xml"));
}

// The <lastmod> of each <loc> in `out`, "" for none.
std::map<std::string, std::string> Dates(const std::string& out) {
  // The keys are the locs as written, still escaped. If a loc came twice, the later date would
  // replace the earlier one, so callers compare the size or the whole map.
  std::map<std::string, std::string> dates;
  for (std::size_t at = 0; (at = out.find("<loc>", at)) != std::string::npos; ++at) {
    const std::size_t end = out.find("</loc>", at);
    const std::string loc = out.substr(at + 5, end - at - 5);
    const std::size_t line_end = out.find("</url>", end);
    const std::size_t lastmod = out.find("<lastmod>", end);
    // If this entry has no date, the search runs on to a later entry's or gives npos, the largest
    // size_t. Both lie at or past line_end, so the date stays empty and is not borrowed from a
    // neighbour. The 9 is the length of "<lastmod>" and the 20 that of a time such as
    // 2020-01-02T03:04:05Z.
    dates[loc] = lastmod < line_end ? out.substr(lastmod + 9, 20) : "";
  }
  return dates;
}

TEST(CliEndToEndTest, GitDatesOfALongHistoryAreWhatGitLogSays) {
  // Long enough for the history to be read on several threads.
  TempDir dir;
  const std::string repo = dir / "repo";
  std::string script;
  // The commits lie one hour apart, so no two share a date, and a file dated by the wrong commit
  // cannot pass by chance.
  for (int c = 1; c <= 400; ++c) {
    script += FastImportCommit(1500000000 + c * 3600);
    for (int i = 0; i < (c == 1 ? 60 : 3); ++i) {
      // Commit 1 adds all 60 files and each later one rewrites three: for commit 2 they are 14, 27
      // and 40. The three lie 13 and 26 apart, modulo 60, so a commit does not name one file
      // twice.
      const int file = c == 1 ? i : (c * 7 + i * 13) % 60;
      // The folder follows from the file's number, so a file keeps its path through the whole
      // history. The content is the commit's number, which makes every rewrite a real change.
      script += FastImportFile(
          "site/d" + std::to_string(file % 6) + "/p" + std::to_string(file) + ".html",
          std::to_string(c));
    }
  }
  ASSERT_TRUE(ImportHistory(dir, repo, script));
  const auto [status, out] = Shell(std::string(CREAR_SITEMAP_CLI) + " --lastmod git --server " +
                                   kBase + " --dir " + Quote(repo + "/site") + " 2>/dev/null");
  ASSERT_EQ(status, 0);
  const std::map<std::string, std::string> dates = Dates(out);
  // The loop below would pass over an empty map without a single comparison, so the count is
  // settled first.
  ASSERT_EQ(dates.size(), 60u);
  for (const auto& [url, date] : dates) {
    // What is left of the URL after the base begins with "/", so this gives a path such as
    // site/d0/p0.html, relative to the top of the repository, as git -C needs it.
    const std::string file = "site" + url.substr(std::strlen(kBase));
    // Git itself answers for each file: the newest commit that touched the path, with its
    // committer date. TZ=UTC with format-local makes it print the same form that the sitemap uses.
    const auto [log_status, logged] =
        Shell("TZ=UTC git -C " + Quote(repo) +
              " log -1 --first-parent --date=format-local:%Y-%m-%dT%H:%M:%SZ --format=%cd -- " +
              Quote(file));
    // git log ends its line with a newline, which the captured text keeps. A file that git found
    // in no commit would give an empty answer and fail here too.
    EXPECT_EQ(date + "\n", logged) << file;
  }
}

TEST(CliEndToEndTest, GitDatesAreTheLastCommitsThatChangedEachFile) {
  TempDir dir;
  const std::string repo = dir / "repo";
  // Both dates are set so that the commit does not depend on the clock, and the identity comes
  // with -c because the machine may have none configured. The date and message go into the shell
  // unquoted, so each must be a single plain word.
  const auto commit = [&](const std::string& date, const std::string& message) {
    return "cd " + Quote(repo) + " && git add -A && GIT_AUTHOR_DATE=" + date +
           " GIT_COMMITTER_DATE=" + date +
           " git -c user.name=t -c user.email=t@example.org commit -q -m " + message;
  };
  ASSERT_EQ(Shell("git init -q " + Quote(repo)).first, 0);
  dir.Write("repo/site/a.html", "a");
  dir.Write("repo/site/b.html", "b");
  dir.Write("repo/site/mod.html", "m");
  dir.Write("repo/site/back.html", "committed once");
  dir.Write("repo/outside.html");
  ASSERT_EQ(Shell(commit("2020-01-02T03:04:05Z", "first")).first, 0);
  // Removed by a commit, then made again untracked: its date is its own, not its old
  // commit's.
  ASSERT_EQ(Shell("rm " + Quote(repo + "/site/back.html")).first, 0);
  dir.Write("repo/site/b.html", "b2");
  dir.Write("repo/site/docs/c.pdf", "c");
  ASSERT_EQ(Shell(commit("2021-06-07T08:09:10Z", "second")).first, 0);
  // A change of mode alone changes no content: a.html keeps its date.
  ASSERT_EQ(Shell("chmod +x " + Quote(repo + "/site/a.html")).first, 0);
  ASSERT_EQ(Shell(commit("2022-02-03T04:05:06Z", "mode")).first, 0);
  dir.Write("repo/site/mod.html", "changed, not committed");
  dir.Write("repo/site/new.html", "untracked");
  dir.Write("repo/site/back.html", "untracked, at a path a commit named");
  // These times are later than every commit in this test, so a date taken from the file cannot be
  // mistaken for one taken from the history.
  ASSERT_EQ(Shell("touch -d 2024-05-06T07:08:09Z " + Quote(repo + "/site/mod.html") + " " +
                  Quote(repo + "/site/new.html") + " " + Quote(repo + "/site/back.html"))
                .first,
            0);
  const std::string cli = std::string(CREAR_SITEMAP_CLI) + " --lastmod git --server " + kBase;
  const auto [status, out] = Shell(cli + " --dir " + Quote(repo + "/site") + " 2>/dev/null");
  ASSERT_EQ(status, 0);
  const std::string b = kBase;
  // mod.html is in the first commit, but its content has changed since, so it takes its file's
  // time as the two untracked files do. The other three match their commits and keep those dates,
  // whatever their own times are.
  EXPECT_EQ(Dates(out), (std::map<std::string, std::string>{
                            {b + "/a.html", "2020-01-02T03:04:05Z"},
                            {b + "/b.html", "2021-06-07T08:09:10Z"},
                            {b + "/back.html", "2024-05-06T07:08:09Z"},
                            {b + "/docs/c.pdf", "2021-06-07T08:09:10Z"},
                            {b + "/mod.html", "2024-05-06T07:08:09Z"},
                            {b + "/new.html", "2024-05-06T07:08:09Z"},
                        }));

  // A shallow clone cannot tell when what it does not hold changed: no date, one warning.
  ASSERT_EQ(Shell("cd " + Quote(repo) +
                  " && git checkout -q -- site/mod.html && rm site/new.html site/back.html")
                .first,
            0);
  ASSERT_EQ(
      Shell("git clone -q --depth 1 file://" + Quote(repo) + " " + Quote(dir / "shallow")).first,
      0);
  const auto [shallow, report] = Shell(cli + " -o " + Quote(dir / "s.xml") + " --dir " +
                                       Quote(dir / "shallow/site") + " 2>&1");
  EXPECT_EQ(shallow, 0);
  // The four files are a.html, b.html, mod.html and docs/c.pdf. The one commit in the clone is the
  // change of mode, which altered no content, so it can date none of them.
  EXPECT_NE(report.find("crear-sitemap-cli: warning: the repository is a shallow clone: 4 files "),
            std::string::npos)
      << report;
  std::ifstream in(dir / "s.xml");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("<lastmod>"), std::string::npos);

  // Outside any repository: the files' own times, and a warning.
  dir.Write("plain/p.html");
  const auto [plain, said] =
      Shell(cli + " -o " + Quote(dir / "p.xml") + " --dir " + Quote(dir / "plain") + " 2>&1");
  // This relies on the temporary folder itself lying in no git work tree. The repository made
  // above is a sibling of plain/, not a parent.
  EXPECT_EQ(plain, 0);
  EXPECT_NE(said.find("lies in no git work tree; the dates are the files' own"), std::string::npos)
      << said;

  // A folder reached through a link is dated by the real paths of its files. The link,
  // named first, is walked, and docs/ is the folder it entered already.
  ASSERT_EQ(symlink("docs", (repo + "/site/alias").c_str()), 0);
  ASSERT_EQ(Shell(commit("2023-03-04T05:06:07Z", "alias")).first, 0);
  const auto [linked, through] =
      Shell(cli + " --follow-links --dir " + Quote(repo + "/site") + " 2>/dev/null");
  ASSERT_EQ(linked, 0);
  // The link was committed in 2023 and docs/c.pdf in 2021, so the earlier date shows which path
  // was looked up. If the entry were missing, the map would give an empty string and the
  // comparison would fail.
  EXPECT_EQ(Dates(through)[b + "/alias/c.pdf"], "2021-06-07T08:09:10Z") << through;

  // A generator's output, which the repository ignores: one line says so.
  dir.Write("repo/.gitignore", "public/\n");
  dir.Write("repo/public/p.html");
  const auto [ignored, told] =
      Shell(cli + " -o " + Quote(dir / "i.xml") + " --dir " + Quote(repo + "/public") + " 2>&1");
  EXPECT_EQ(ignored, 0);
  // The ignore file itself is not committed; git obeys it from the work tree all the same. The
  // warning is matched to its end because it tells the user what to set instead.
  EXPECT_NE(told.find("crear-sitemap-cli: warning: git tracks none of " + repo +
                      "/public's files (they are ignored or were never added); the dates are "
                      "the files' own (where the pages carry their dates, lastmod = \"page\" "
                      "reads them)\n"),
            std::string::npos)
      << told;
}

// Git dates run no program that the repository configures (a clean filter, here through
// include.path), nor read another user's repository; a git on PATH that hangs is killed
// and libgit2 answers.
TEST(CliEndToEndTest, GitDatesRunNothingTheRepositoryConfigures) {
  TempDir dir;
  const std::string repo = dir / "repo";
  // The marker: the clean filter touches this file whenever it runs, so its existence after the
  // program's run gives the filter away.
  const std::string ran = dir / "ran";
  dir.Write("driver.config",
            "[filter \"mark\"]\n\tclean = touch " + Quote(ran) + " && cat\n\tsmudge = cat\n");
  // The git add of this setup runs the filter itself, so the marker has to be removed before the
  // program starts. The touch gives both files a time that differs from the one in git's index, so
  // whether they changed can no longer be told from the times alone.
  ASSERT_EQ(Shell("git init -q " + Quote(repo) + " && cd " + Quote(repo) +
                  " && git config include.path " + Quote(dir / "driver.config") +
                  " && mkdir site && printf '*.html filter=mark\\n' > site/.gitattributes && "
                  "printf a > site/a.html && printf b > site/b.txt && git add -A && "
                  "GIT_COMMITTER_DATE=2020-01-02T03:04:05Z git -c user.name=t -c "
                  "user.email=t@example.org commit -qm m && rm -f " +
                  Quote(ran) + " && touch -d '2024-06-07T08:09:10Z' site/a.html site/b.txt")
                .first,
            0);
  const std::string cli = std::string(CREAR_SITEMAP_CLI) + " --server " + kBase +
                          " --lastmod git --explain --dir " + Quote(repo + "/site") + " 2>&1";
  const auto [status, out] = Shell(cli);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(std::filesystem::exists(ran)) << "the repository's clean filter ran";
  // Only the filter could tell: the file's own time. The other is its commit's.
  EXPECT_NE(out.find("a.html</loc><lastmod>2024-06-07T08:09:10Z</lastmod>"), std::string::npos)
      << out;
  // b.txt matches no filter pattern, so its bytes can be compared with the committed ones
  // directly. It keeps the commit's date although its own time is four years later.
  EXPECT_NE(out.find("b.txt</loc><lastmod>2020-01-02T03:04:05Z</lastmod>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("crear-sitemap-cli: dated a.html by its file's time: only the filter program "
                     "its git attributes name could tell whether it changed"),
            std::string::npos)
      << out;

  // Another user's repository is named as such, as git does, and read no further.
  if (geteuid() == 0 && Shell("chown -R 65534:65534 " + Quote(repo)).first == 0) {
    // Giving files to another user takes root's rights, so this part runs when the test itself
    // runs as root and the chown succeeds. The command is the same as before; the owner is all
    // that changed.
    const auto [other, said] = Shell(cli);
    EXPECT_EQ(other, 0);
    EXPECT_NE(said.find("lies in a git repository that another user owns"), std::string::npos)
        << said;
  }
}

TEST(CliEndToEndTest, AHistoryThatCannotBeReadIsAFailureNeverWrongDates) {
  TempDir dir;
  const std::string repo = dir / "repo";
  const auto commit = [&](const std::string& date) {
    return "cd " + Quote(repo) + " && git add -A && GIT_AUTHOR_DATE=" + date +
           " GIT_COMMITTER_DATE=" + date +
           " git -c user.name=t -c user.email=t@example.org commit -q -m m";
  };
  ASSERT_EQ(Shell("git init -q " + Quote(repo)).first, 0);
  // Each of the three commits adds one file, so every file has a different date and the oldest can
  // be dated only by reading the history to its end.
  dir.Write("repo/old.html", "old");
  ASSERT_EQ(Shell(commit("2020-01-01T00:00:00Z")).first, 0);
  dir.Write("repo/middle.html", "m");
  ASSERT_EQ(Shell(commit("2021-01-01T00:00:00Z")).first, 0);
  dir.Write("repo/new.html", "n");
  ASSERT_EQ(Shell(commit("2022-01-01T00:00:00Z")).first, 0);
  const std::string cli =
      std::string(CREAR_SITEMAP_CLI) + " --lastmod git --server " + kBase + " --dir " + Quote(repo);
  // The first case deletes the loose object of the middle commit: its folder is the first two
  // digits of the id, its name the rest. The newest commit stays readable, so the walk breaks on
  // the way. In the second the branch holds a well-formed id that belongs to no object, so the
  // walk cannot begin.
  const struct {
    const char* what;
    std::string damage;
  } cases[] = {
      {"a parent commit's object is gone",
       "cd " + Quote(repo) +
           " && rm -f .git/objects/$(git rev-parse HEAD~1 | cut -c1-2)/"
           "$(git rev-parse HEAD~1 | cut -c3-)"},
      {"the branch names no object", "cd " + Quote(repo) +
                                         " && echo 0123456789012345678901234567890123456789 > "
                                         "\"$(git rev-parse --git-path refs/heads/$(git "
                                         "symbolic-ref --short HEAD))\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage is done to the repository in place, since `cli` names its path. The copy made
    // first lets every case start from a whole history.
    const std::string saved = dir / "saved";
    ASSERT_EQ(Shell("rm -rf " + Quote(saved) + " && cp -a " + Quote(repo) + " " + Quote(saved) +
                    " && " + c.damage)
                  .first,
              0);
    const auto [status, said] = Shell(cli + " 2>&1 >/dev/null");
    EXPECT_EQ(status, 1) << said;
    // The match stops before the object that could not be read, because that part may differ
    // between the two cases.
    EXPECT_NE(said.find("Generado Por GitHistory -> cannot read the "), std::string::npos) << said;
    // Ignored, the entries are written without any date.
    const auto [ignored, out] = Shell(cli + " --on-error ignore 2>/dev/null");
    EXPECT_EQ(ignored, 3);
    EXPECT_NE(out.find("/old.html</loc>"), std::string::npos) << out;
    // No entry keeps a date, not even new.html in the first case, whose own commit is still
    // readable. Half a history would otherwise give some files dates and others none.
    EXPECT_EQ(out.find("<lastmod>"), std::string::npos) << out;
    // The copy goes back over the damaged repository. This is an ASSERT because the next case
    // would otherwise damage a repository that is already broken.
    ASSERT_EQ(Shell("rm -rf " + Quote(repo) + " && mv " + Quote(saved) + " " + Quote(repo)).first,
              0);
  }

  // A branch with no commit yet is no damage: the files' own times.
  ASSERT_EQ(Shell("git init -q " + Quote(dir / "unborn")).first, 0);
  dir.Write("unborn/u.html");
  const auto [unborn, out] = Shell(std::string(CREAR_SITEMAP_CLI) + " --lastmod git --server " +
                                   kBase + " --dir " + Quote(dir / "unborn") + " 2>/dev/null");
  EXPECT_EQ(unborn, 0);
  // The exact time is not known here, so it is enough that a date follows the loc at all.
  EXPECT_NE(out.find("/u.html</loc><lastmod>"), std::string::npos) << out;
}

TEST(CliEndToEndTest, OnErrorSkipLeavesOutOnlyTheLinksThatLoopAndNamesTheDanglingOnes) {
  TempDir dir;
  // The same names are laid out in a subfolder and at the root, so an error must be handled alike
  // at both depths and must not stop the rest of its folder.
  for (const char* folder : {"site/sub", "site"}) {
    SCOPED_TRACE(folder);
    const std::string at = dir / folder;
    // This comes before the links, because writing the page also makes the folder that they are
    // put in.
    dir.Write(std::string(folder) + "/good.html");
    // Each of these two points to the other, so resolving either ends in the system's error for
    // too many links. The third leads to a name that does not exist, which is a different case for
    // the program.
    std::filesystem::create_symlink("l2.html", at + "/l1.html");
    std::filesystem::create_symlink("l1.html", at + "/l2.html");
    std::filesystem::create_symlink("gone.html", at + "/dangling.html");
  }
  const std::string cli =
      std::string(CREAR_SITEMAP_CLI) + " --server " + kBase + " --dir " + Quote(dir / "site");
  const auto [status, said] = Shell(cli + " --on-error skip --explain 2>&1 >/dev/null");
  EXPECT_EQ(status, 3) << said;
  // The 4 are l1.html and l2.html in both folders. The two dangling links are explained as left
  // out but not counted as skipped, which the exact number checks.
  for (const char* line :
       {"skipped: Too many levels of symbolic links: ", "left out dangling.html: link to nothing",
        "left out sub/dangling.html: link to nothing", "4 items skipped"}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }
  const auto [skipped, out] = Shell(cli + " --on-error skip 2>/dev/null");
  EXPECT_EQ(skipped, 3);
  EXPECT_NE(out.find(std::string(kBase) + "/good.html</loc>"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(kBase) + "/sub/good.html</loc>"), std::string::npos) << out;
  EXPECT_EQ(out.find("l1.html"), std::string::npos) << out;
}

TEST(CliEndToEndTest, AFileDatedInTheFutureGetsNoDateAndPassesTheCheck) {
  TempDir dir;
  dir.Write("site/now.html");
  dir.Write("site/later.html");
  // One page lies far ahead of the clock and the other does not, so the test shows that the date
  // is dropped for the one entry and not for the whole sitemap.
  ASSERT_EQ(Shell("touch -d 2446-05-10T22:38:55Z " + Quote(dir / "site/later.html")).first, 0);
  const std::string file = dir / "s.xml";
  const auto [status, said] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --server " + kBase + " --dir " +
            Quote(dir / "site") + " -o " + Quote(file) + " 2>&1");
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("warning: dated in the future, so written without lastmod: " +
                      (dir / "site/later.html")),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("1 entry dated in the future, without lastmod; "), std::string::npos) << said;
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The loc is followed at once by the priority, with no room for a lastmod between them. The next
  // line wants the opposite for the page with an ordinary time.
  EXPECT_NE(text.find("/later.html</loc><priority>"), std::string::npos) << text;
  EXPECT_NE(text.find("/now.html</loc><lastmod>"), std::string::npos) << text;
  const auto [checked, report] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --check " + Quote(file) + " 2>&1");
  EXPECT_EQ(checked, 0) << report;
}

TEST(CliEndToEndTest, UnderAnAddressSpaceLimitEveryJobCountGivesTheSameText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#else
  TempDir dir;
  for (int folder = 0; folder < 60; ++folder) {
    for (int page = 0; page < 100; ++page) {
      dir.Write("site/d" + std::to_string(folder) + "/p" + std::to_string(page) + ".html",
                "<html><head><title>t</title></head><body>x</body></html>");
    }
  }
  const std::string cli = std::string(CREAR_SITEMAP_CLI) + " --canonical --server " + kBase +
                          " --dir " + Quote(dir / "site");
  // The reference is made with one job and without the limit, so it shows neither an effect of
  // threads nor of scarce memory.
  const auto [alone_status, alone] = Shell(cli + " --jobs 1 -q 2>/dev/null");
  ASSERT_EQ(alone_status, 0);
  for (const char* jobs : {"", " --jobs 64", " --jobs 256"}) {
    SCOPED_TRACE(jobs);
    // ulimit -v counts in units of 1,024 bytes, so the program gets about 293 MiB of address
    // space. Thread stacks reserve theirs in advance: at the common 8 MiB each, 64 of them would
    // ask for 512 MiB, so a high count cannot just be taken at its word.
    const auto [status, out] = Shell("ulimit -v 300000 && " + cli + jobs + " -q 2>&1");
    // Standard error is in the text too, and a fatal message would stand near its end, so the last
    // 400 characters are shown rather than thousands of entries.
    EXPECT_EQ(status, 0) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
    // Written as a plain truth test, so that a failure does not print two sitemaps of 6,000
    // entries each. A message on standard error would also make the texts differ.
    EXPECT_TRUE(out == alone) << "the texts differ";
  }
#endif
}

// A chain of `depth` folders named "d" below `root`, each holding "p.html". Built and removed
// one level at a time through the working folder, since the full paths pass PATH_MAX.
class DeepTree {
 public:
  DeepTree(const std::string& root, int depth) : depth_(depth) {
    // The working folder is shared by the whole process, so it is kept as a descriptor and
    // restored by fchdir. No other thread may rely on a relative path while the constructor or
    // destructor runs.
    saved_ = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(chdir(root.c_str()), 0);
    for (int i = 0; i < depth_; ++i) {
      EXPECT_EQ(mkdir("d", 0755), 0);
      EXPECT_EQ(chdir("d"), 0);
      // Opening with O_CREAT makes the empty page, and closing at once keeps thousands of levels
      // from using up the descriptors.
      close(open("p.html", O_WRONLY | O_CREAT, 0644));
    }
    EXPECT_EQ(fchdir(saved_), 0);
    root_ = root;
  }
  // Goes down to the lowest folder, then empties and removes one level at a time on the way up,
  // since rmdir takes empty folders only. Declare the object after the TempDir that holds it: it
  // is then destroyed first, and the TempDir has no paths beyond the limit to remove.
  ~DeepTree() {
    EXPECT_EQ(chdir(root_.c_str()), 0);
    for (int i = 0; i < depth_; ++i) EXPECT_EQ(chdir("d"), 0);
    for (int i = 0; i < depth_; ++i) {
      unlink("p.html");
      EXPECT_EQ(chdir(".."), 0);
      EXPECT_EQ(rmdir("d"), 0);
    }
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
  }

 private:
  int depth_;
  // Descriptor of the working folder from before the tree was built. It stays open for the
  // object's whole life and is closed after the destructor has gone back to it.
  int saved_;
  std::string root_;
};

TEST(CliEndToEndTest, TreeThreeThousandLevelsDeepFailsClearlyWhereThePathIsTooLong) {
  TempDir dir;
  DeepTree tree(dir.path(), 3000);
  const std::string run = std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " +
                          Quote(dir.path()) + " 2>&1";
  const auto [aborted, report] = Shell(run);
  EXPECT_EQ(aborted, 1);
  // 36 is Linux's ENAMETOOLONG. Just the start is compared, because the path that follows runs to
  // thousands of characters, and the failure text is cut to 200 for the same reason.
  EXPECT_EQ(report.rfind("crear-sitemap-cli: Error Inesperado: 36 Generado Por FileSystem -> File "
                         "name too long: ",
                         0),
            0u)
      << report.substr(0, 200);

  // Ignoring the failure keeps everything the walk reached before it.
  const auto [ignored, out] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " -q --on-error ignore --server " + kBase + " --dir " +
            Quote(dir.path()) + " 2>/dev/null");
  EXPECT_EQ(ignored, 3);  // written, with a failure ignored
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = out.find("/p.html</loc>", at)) != std::string::npos; ++at)
    ++entries;
  // Every level adds the two characters of "/d", so Linux's limit of 4,096 is met after some 2,000
  // levels, fewer by the length of the root. The bounds leave room for any usual temporary folder.
  EXPECT_GT(entries, 1000u);
  EXPECT_LT(entries, 3000u);
  // The 11 characters are the nine of the closing tag with CR and LF. The document must be closed
  // properly even though the walk broke off.
  EXPECT_EQ(out.substr(out.size() - 11), "</urlset>\r\n");
}

// Standard output as a script may hand it over: closed (a failure, never a file of ours
// taking its place), or named through its links (/dev/stdout into a pipe).
TEST(CliEndToEndTest, StandardOutputClosedOrNamedThroughItsLinks) {
  TempDir dir;
  const std::string run = std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " +
                          Quote(CREAR_SITEMAP_SAMPLE_SITE);
  // When descriptor 1 is closed, the next file that a process opens gets that number, and text
  // meant for standard output would land in it. The program therefore has to notice the closed
  // stream and stop with a message.
  const auto [closed, said] = Shell(run + " 2>&1 >&-");
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(said,
            "crear-sitemap-cli: cannot write the sitemap to standard output: it is closed\n"
            "crear-sitemap-cli: nothing was written\n");
  const std::string file = dir / "s.xml";
  const auto [changes, ignored] =
      Shell(run + " -o " + Quote(file) + " --changes - 2>/dev/null >&-");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(std::filesystem::exists(file));  // the set waits for its changes
  // Every write to /dev/full fails for lack of space. The changes go to standard output and the
  // sitemap to a file, so a failure of the first must also hold back the second.
  const auto [full, why] = Shell(run + " -o " + Quote(file) + " --changes - 2>&1 >/dev/full");
  EXPECT_EQ(full, 1);
  EXPECT_EQ(why,
            "crear-sitemap-cli: cannot write the changes to standard output: No space left on "
            "device\ncrear-sitemap-cli: nothing was written\n");
  EXPECT_FALSE(std::filesystem::exists(file));

  // The status here is that of cat, the last in the pipe, so the text is what shows that the
  // program worked. The next run checks the program's own status.
  const auto [piped, out] = Shell(run + " -o /dev/stdout | cat");
  EXPECT_EQ(piped, 0);
  EXPECT_NE(out.find("<loc>http://www.example.cat/index.html</loc>"), std::string::npos) << out;
  // Descriptor 3 becomes a copy of the pipe before standard output is sent to /dev/null, so the
  // text can arrive through /dev/fd/3 alone. pipefail lets a failure of the program show behind
  // cat, and bash is named because a plain sh may lack it.
  const auto [status, text] =
      Shell("bash -c " + Quote("set -o pipefail; " + run + " -o /dev/fd/3 3>&1 >/dev/null | cat"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, out);
}

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  // Ordered by name, so two folders compare equal however the system lists them. A temporary file
  // that was left behind shows up as one more key. Meant for flat folders: it does not go down
  // into others.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A run stopped by SIGTERM at any moment leaves its outputs all as they were or all new,
// never a sitemap ahead of its changes, and no temporary file: the moments are spread over
// a run's length, and what is checked holds whichever moment the signal meets.
TEST(CliEndToEndTest, ARunStoppedAtAnyMomentLeavesItsOutputsAllOldOrAllNew) {
  // The many pages make the run long enough for a signal to meet it at work in different stages.
  TempDir dir;
  for (int i = 0; i < 60'000; ++i) {
    dir.Write("site/d" + std::to_string(i % 30) + "/p" + std::to_string(i) + ".html");
  }
  // One list serves both ways of starting the program: quoted and joined for the shell, and as it
  // stands for execv, where the process id must be the program's own and not a shell's.
  const std::vector<std::string> args = {CREAR_SITEMAP_CLI,
                                         "-q",
                                         "--jobs=2",
                                         "--server",
                                         kBase,
                                         "--dir",
                                         dir / "site",
                                         "--output-url",
                                         std::string(kBase) + "/s.xml",
                                         "-o",
                                         dir / "out/s.xml",
                                         "--changes",
                                         dir / "out/changes.txt",
                                         "--html",
                                         dir / "out/map.html"};
  std::string command;
  for (const std::string& arg : args) command += Quote(arg) + " ";
  std::filesystem::create_directories(dir / "out");
  ASSERT_EQ(Shell(command).first, 0);
  const auto old = FolderFiles(dir / "out");
  // New pages and one removal make the new set differ from the old one. Page 3 lies in d3, because
  // 3 % 30 is 3.
  for (int i = 0; i < 60; ++i) dir.Write("site/new/n" + std::to_string(i) + ".html");
  std::filesystem::remove(dir / "site/d3/p3.html");
  // What the whole run makes, beside, from the same earlier set.
  std::filesystem::copy(dir / "out", dir / "whole");
  std::string whole_command = command;
  // Moves every output path from out/ to whole/. The new text does not contain the old, so the
  // loop ends. The --output-url stays as it was, which lets the two sets agree byte for byte.
  for (std::size_t at; (at = whole_command.find(dir / "out/")) != std::string::npos;) {
    whole_command.replace(at, (dir / "out/").size(), dir / "whole/");
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Shell(whole_command).first, 0);
  const auto length = std::chrono::steady_clock::now() - started;
  const auto whole = FolderFiles(dir / "whole");
  // Makes sure that the run saw the added pages. If the old and new sets were equal, the
  // comparison in the loop below could not tell one from the other.
  ASSERT_NE(whole.at("changes.txt").find("+ http://www.example.cat/new/n0.html"),
            std::string::npos);

  // execv takes an array of pointers ended by a null. They point into the strings of `args`, which
  // must stay unchanged until the last child has started.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int stopped = 0;
  for (int i = 0; i <= 12; ++i) {
    SCOPED_TRACE(i);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // From here to execv the child keeps to plain system calls. _exit is reached when execv
      // fails, and leaves without running the test program's exit handlers or flushing its buffers
      // a second time.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Thirteen moments in tenths of the measured length: 0 is at once, 5 is halfway and 12 is a
    // fifth beyond, when the run has most likely finished.
    std::this_thread::sleep_for(length * i / 10);
    // If the run has already ended, this does no harm: the process id stays taken until waitpid
    // below collects it, so the signal cannot reach another process.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++stopped;
    const auto now = FolderFiles(dir / "out");
    // Names and bytes are compared together, so a mixture of old and new files fails, and so does
    // a temporary file beside a complete set.
    EXPECT_TRUE(now == old || now == whole) << (WIFSIGNALED(status) ? "stopped" : "finished");
    // Back to the earlier set for the next moment.
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(dir / "out");
    // The run computes its changes from the set it finds. Started from the new one, it would write
    // a changes.txt that equals neither of the two kept here.
    for (const auto& [name, bytes] : old)
      std::ofstream(dir / ("out/" + name), std::ios::binary) << bytes;
  }
  // If every run had finished before its signal, the loop would have tested nothing about
  // stopping.
  EXPECT_GT(stopped, 0);
}

// A reader that goes away (`--changes - | true`, `--explain 2>&1 | head`) ends the run as
// SIGTERM would: no temporary file left, and nothing written where standard output, which
// comes before the files, is the one gone.
TEST(CliEndToEndTest, AReaderThatGoesAwayEndsTheRunAndLeavesNoTemporary) {
  TempDir dir;
  for (int i = 0; i < 3'000; ++i)
    dir.Write("site/d" + std::to_string(i % 30) + "/p" + std::to_string(i) + ".html");
  for (const int broken : {STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(broken);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(dir / "out");
    // Something has to be written to the stream that is broken: the changes for standard output,
    // the explanations for standard error. In the second case the changes go to a file.
    const std::vector<std::string> args = {CREAR_SITEMAP_CLI,
                                           "--server",
                                           kBase,
                                           "--dir",
                                           dir / "site",
                                           "--explain",
                                           "-o",
                                           dir / "out/s.xml",
                                           "--changes",
                                           broken == STDOUT_FILENO ? "-" : dir / "out/c.txt"};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);  // the reader is gone before the first write
    // The fork comes after the reading end is closed. Otherwise the child would inherit that end,
    // the pipe would still have a reader, and the writes would not break.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      // Both streams go to /dev/null first and the broken one is then replaced, so the other stays
      // harmless whichever of the two is tested.
      dup2(pipe_ends[1], broken);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The process must die of SIGPIPE itself and not turn it into an exit status, since that is
    // how a shell tells that a reader went away.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    const auto files = FolderFiles(dir / "out");
    for (const auto& [name, bytes] : files) {
      EXPECT_FALSE(name.starts_with(".crear-sitemap-")) << name;
    }
    // Held to the standard output case alone. When standard error breaks, no more is asked than
    // that no temporary file is left.
    if (broken == STDOUT_FILENO) {
      EXPECT_TRUE(files.empty());
    }
  }
}

// With standard output closed, an output named by the system's names for it (descriptor 1
// holds /dev/null then) fails, and nothing of the set is put in place: its changes would
// be thrown away.
TEST(CliEndToEndTest, AnOutputAtAClosedStandardOutputFailsAndCommitsNothing) {
  TempDir dir;
  dir.Write("site/a.html");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink("/dev/stdout", dir / "link-to-stdout");
  const std::string run = std::string(CREAR_SITEMAP_CLI) + " -q --server " + kBase + " --dir " +
                          Quote(dir / "site") + " ";
  // Four ways to name descriptor 1 for the changes, the last through a link of the test's own,
  // then the sitemap there with the changes in a file. The output that could be written must be
  // held back in both arrangements.
  for (const std::string& outputs :
       {"-o " + Quote(dir / "out/s.xml") + " --changes /dev/stdout",
        "-o " + Quote(dir / "out/s.xml") + " --changes /dev/fd/1",
        "-o " + Quote(dir / "out/s.xml") + " --changes /proc/self/fd/1",
        "-o " + Quote(dir / "out/s.xml") + " --changes " + Quote(dir / "link-to-stdout"),
        "-o /dev/stdout --changes " + Quote(dir / "out/c.txt")}) {
    SCOPED_TRACE(outputs);
    const auto [status, out] = Shell(run + outputs + " >&- 2>" + Quote(dir / "err"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(Slurp(dir / "err").find("standard output is closed"), std::string::npos)
        << Slurp(dir / "err");
    // The folder is not cleared between the five cases, so each must leave it empty for the next
    // one to mean anything.
    EXPECT_TRUE(FolderFiles(dir / "out").empty());
  }
  // Open, the same outputs are written.
  const auto [status, out] =
      Shell(run + "-o " + Quote(dir / "out/s.xml") + " --changes /dev/stdout");
  EXPECT_EQ(status, 0);
  // There is no earlier sitemap to compare with, so the single page counts as added. The exact
  // text also shows that nothing else reaches standard output.
  EXPECT_EQ(out, "+ http://www.example.cat/a.html\n");
}

}  // namespace
}  // namespace crear

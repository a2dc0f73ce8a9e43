// Covers engine/pages/page_rules.cc, engine/rules/robots_txt.cc and engine/pages/page_head.cc
// through the program. Runs the built crear-sitemap-cli on the fixture site of
// tests/data/rules-site with every rule on, as options and as settings, and checks the entries,
// their schema and the reasons given for what was left out; and that without the rules nothing
// changes.
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";

// Finds addresses by their tags, without parsing the XML. The base is cut off by its length and
// not compared, so each address has to begin with kBase. The set makes order and repeats
// irrelevant to a comparison.
std::set<std::string> Locs(const std::string& xml) {
  std::set<std::string> locs;
  for (std::size_t at = 0; (at = xml.find("<loc>", at)) != std::string::npos;) {
    const std::size_t end = xml.find("</loc>", at);
    locs.insert(xml.substr(at + 5 + std::strlen(kBase), end - at - 5 - std::strlen(kBase)));
    at = end;
  }
  return locs;
}

std::set<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) lines.insert(line.substr(prefix.size()));
  }
  return lines;
}

// The options go to the shell unquoted so that it splits them into arguments; a caller must quote
// any path inside them. Standard error lands in err.txt in the same folder, which the tests read
// afterwards, so dir has to outlive those reads. A failed run is recorded but does not stop the
// test.
std::string RunCli(const std::string& options, const TempDir& dir) {
  const auto [status, ignored] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --server " + kBase + " --dir " +
            Quote(CREAR_SITEMAP_RULES_SITE) + " " + options + " -o " + Quote(dir / "s.xml") +
            " 2>" + Quote(dir / "err.txt"));
  EXPECT_EQ(status, 0) << options;
  std::ifstream in(dir / "s.xml", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageRulesEndToEndTest, EveryRuleTogetherGivesTheRightEntriesAndReasons) {
  // "/" and "/blog/" are index.html and blog/index.html, written as their folders' addresses.
  const std::set<std::string> entries = {
      "/",      "/about.html",     "/logo.png",      "/reload.html",
      "/blog/", "/blog/post.html", "/docs/open.pdf", "/private/press/release.html",
  };
  // A folder left out whole gives one reason: members/ is named, members/area.html is not.
  // private/ has to be walked all the same, since secret.html is refused there while
  // press/release.html is an entry.
  const std::set<std::string> reasons = {
      "draft.htm: noindex",   "hidden.html: noindex",      "moved.htm: redirect",
      "old.html: redirect",   "stub.htm: redirect",        "robots.txt: excluded name",
      "style.css: extension", "blog/copy.html: canonical", "docs/guide.pdf: robots.txt",
      "logs/: folder word",   "members/: robots.txt",      "private/secret.html: robots.txt",

  };
  for (const std::string& options : std::vector<std::string>{
           "--protocol 0.9 --robots --canonical --redirects any --index-urls --explain",
           "--config " + Quote(CREAR_SITEMAP_RULES_SETTINGS) + " --explain"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    const std::string xml = RunCli(options, dir);
    EXPECT_EQ(Locs(xml), entries);
    const auto [valid, why] = Shell("xmllint --noout --schema " + Quote(CREAR_SITEMAP_SCHEMA_0_9) +
                                    " " + Quote(dir / "s.xml") + " 2>&1");
    EXPECT_EQ(valid, 0) << why;
    std::ifstream err_file(dir / "err.txt");
    const std::string err(std::istreambuf_iterator<char>(err_file), {});
    EXPECT_EQ(Lines(err, "crear-sitemap-cli: left out "), reasons) << err;
    // The totals must agree with the reasons above: 1 + 1 + 1 + 3 + 3 + 2 + 1 = 12 lines.
    EXPECT_NE(err.find("left out by rule: 1 extension, 1 excluded name, 1 folder word, 3 redirect, "
                       "3 robots.txt, 2 noindex, 1 canonical;"),
              std::string::npos)
        << err;
  }
}

TEST(PageRulesEndToEndTest, WithoutTheRulesTheSitemapIsTodays) {
  TempDir dir;
  const std::string xml = RunCli("", dir);
  // Sixteen entries: the eight kept above, with both index pages under their file names, and eight
  // that the rules took out. The other four reasons, for stub.htm, robots.txt, style.css and
  // logs/, hold without any option, so those are missing here too.
  EXPECT_EQ(Locs(xml),
            (std::set<std::string>{"/about.html", "/draft.htm", "/hidden.html", "/index.html",
                                   "/logo.png", "/moved.htm", "/old.html", "/reload.html",
                                   "/blog/copy.html", "/blog/index.html", "/blog/post.html",
                                   "/docs/guide.pdf", "/docs/open.pdf", "/members/area.html",
                                   "/private/secret.html", "/private/press/release.html"}));
  // No reasons unless asked for.
  std::ifstream err_file(dir / "err.txt");
  const std::string err(std::istreambuf_iterator<char>(err_file), {});
  EXPECT_EQ(err.find("left out"), std::string::npos) << err;
}

}  // namespace
}  // namespace crear

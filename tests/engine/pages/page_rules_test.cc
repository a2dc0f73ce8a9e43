// Covers engine/pages/page_rules.cc, with the run of engine/run/sitemap_engine.cc. The rules that
// keep from the sitemap what a search engine should not be sent: robots.txt, robots meta tags,
// canonical links, redirect pages and index URLs, on their own and through a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/run/sitemap_engine.h"
#include "engine/walk/url_entry.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;

// No slash at the end: the web paths in the cases start with one, and the two are simply joined.
constexpr char kBase[] = "http://www.example.cat";
constexpr DateTime kDate{2020, 1, 2, 3, 4, 5};

// The 300 letters in the body make these pages far larger than the bare redirect stub used below,
// which is under 60 bytes.
std::string Page(const std::string& head) {
  return "<!DOCTYPE html><html><head><title>t</title>" + head + "</head><body><p>" +
         std::string(300, 'x') + "</p></body></html>";
}

// One file and what GetFileLink should make of it. loc must be set when refusal is kNone, since it
// is then joined into a string; for a refused file it is not read, so nullptr or "" will do.
struct RuleCase {
  const char* file;  // below /site
  std::string content;
  Refusal refusal;
  const char* loc;  // the entry's URL below kBase, when there is one
};

// Checks entries one by one through GetFileLink, without a walk. A refused file must give both the
// expected rule and an empty entry; an accepted one must hold the exact URL.
void ExpectRules(const SiteSettings& settings, const std::vector<RuleCase>& cases,
                 const char* robots_txt = nullptr) {
  MemoryFileSystem fs;
  RunPlan plan;
  plan.settings = settings;
  // Keeps a pointer to the plan, which is why the plan is a local declared before it and filled in
  // first.
  RunState state{"/site", kBase, 0, "/site", &plan};
  if (robots_txt != nullptr)
    state.robots = std::make_shared<RobotsTxt>(RobotsTxt::Parse(robots_txt));
  // All the files exist before the first is checked, because an entry can depend on its
  // neighbours: /both/index.htm keeps its own URL only because /both/index.html is there.
  for (const RuleCase& c : cases) fs.AddFile(std::string("/site") + c.file, c.content);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.file);
    EntryFacts facts;
    const std::string path = std::string("/site") + c.file;
    // The text of the entry is returned and the rule that refused it comes back through facts, so
    // both are checked.
    const std::string entry =
        GetFileLink(state, fs, {.sFile = path, .dData = kDate, .size = c.content.size()}, &facts);
    EXPECT_EQ(facts.refusal, c.refusal) << RefusalName(facts.refusal);
    if (c.refusal == Refusal::kNone) {
      // Looks for the whole loc element, so a URL that merely begins with the expected one does
      // not pass.
      EXPECT_NE(entry.find(std::string("<loc>") + kBase + c.loc + "</loc>"), std::string::npos)
          << entry;
    } else {
      EXPECT_EQ(entry, "");
    }
  }
}

// A refresh counts as a redirect only if it leads to another URL. "30" names none and just
// reloads, and "self.html#x" resolves to the page itself, so both pages stay.
TEST(PageRulesTest, RedirectPagesInAnyCaseAndSize) {
  ExpectRules(
      AllPageRules(),
      {
          {"/lower.html", Page("<meta http-equiv=\"refresh\" content=\"0; url=/new/\">"),
           Refusal::kRedirect, nullptr},
          {"/upper.HTM", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=a.html\">",
           Refusal::kRedirect, nullptr},
          {"/elsewhere.html", Page("<meta http-equiv=refresh content='5;url=https://x.cat/'>"),
           Refusal::kRedirect, nullptr},
          {"/reload.html", Page("<meta http-equiv=\"refresh\" content=\"30\">"), Refusal::kNone,
           "/reload.html"},
          {"/self.html", Page("<meta http-equiv=\"refresh\" content=\"60; url=self.html#x\">"),
           Refusal::kNone, "/self.html"},
          {"/plain.html", Page(""), Refusal::kNone, "/plain.html"},
          // Only pages are read: a text file's content is no page.
          {"/note.txt", "<meta http-equiv=refresh content='0;url=/x'>", Refusal::kNone,
           "/note.txt"},
      });
  // The built-in test, the default, knows only the small upper-case stubs.
  SiteSettings built_in;
  // The same two kinds of page under default settings: the lower-case redirect in a full page is
  // now listed, while the short upper-case one is still refused.
  ExpectRules(built_in,
              {
                  {"/lower.html", Page("<meta http-equiv=\"refresh\" content=\"0; url=/new/\">"),
                   Refusal::kNone, "/lower.html"},
                  {"/upper.htm", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=a.html\">",
                   Refusal::kRedirect, nullptr},
              });
}

// A canonical link refuses a page only when it names some other URL, so most cases here are
// different spellings of the page's own.
TEST(PageRulesTest, NoindexAndCanonical) {
  // "../blog/rel-self.html#top" from /blog/ leads back to the same file, and with the base /blog/,
  // "../based.html" is /based.html. Host case, port 80, escapes and index.html for its folder make
  // no difference. A different scheme does, and so does /docs without its slash for
  // /docs/index.htm.
  ExpectRules(
      AllPageRules(),
      {
          {"/noindex.html", Page("<META NAME=\"Robots\" CONTENT=\"NoFollow, NoIndex\">"),
           Refusal::kNoindex, nullptr},
          {"/none.htm", Page("<meta content=none name=robots>"), Refusal::kNoindex, nullptr},
          {"/follow.html", Page("<meta name=robots content='index, follow'>"), Refusal::kNone,
           "/follow.html"},
          {"/abs-self.html",
           Page("<link rel=canonical href=\"HTTP://WWW.EXAMPLE.CAT:80/abs-self.html\">"),
           Refusal::kNone, "/abs-self.html"},
          {"/blog/rel-self.html", Page("<link href='../blog/rel-self.html#top' rel='canonical'>"),
           Refusal::kNone, "/blog/rel-self.html"},
          {"/blog/copy.html", Page("<link rel=\"canonical\" href=\"rel-self.html\">"),
           Refusal::kCanonical, nullptr},
          {"/blog/index.html", Page("<link rel=\"canonical\" href=\"/blog/\">"), Refusal::kNone,
           "/blog/index.html"},
          {"/docs/index.htm", Page("<link rel=\"canonical\" href=\"http://www.example.cat/docs\">"),
           Refusal::kCanonical, nullptr},
          {"/other-host.html",
           Page("<link rel=canonical href=\"https://www.example.cat/other-host.html\">"),
           Refusal::kCanonical, nullptr},
          {"/based.html", Page("<base href=\"/blog/\"><link rel=canonical href=\"../based.html\">"),
           Refusal::kNone, "/based.html"},
          {"/caf\xC3\xA9.html", Page("<link rel=canonical href=\"/caf%C3%A9.html\">"),
           Refusal::kNone, "/caf%C3%A9.html"},
      });
  // Each rule only when it is on.
  SiteSettings canonical_only;
  // With the robots meta rule off, the noindex page is listed, while a foreign canonical is still
  // refused.
  canonical_only.canonical = true;
  ExpectRules(canonical_only, {
                                  {"/noindex.html", Page("<meta name=robots content=noindex>"),
                                   Refusal::kNone, "/noindex.html"},
                                  {"/copy.html", Page("<link rel=canonical href=\"/x.html\">"),
                                   Refusal::kCanonical, nullptr},
                              });
  // Listed at a clean URL, a page whose canonical names its own file is still itself.
  canonical_only.urls = UrlShape::kClean;
  canonical_only.index_names = {"index.html"};
  // page.html is listed as /c/page but its canonical resolves to /c/page.html, so the link has to
  // be compared with the file's URL as well as the listed one. Otherwise such pages would refuse
  // themselves. copy.html names a different file and is refused under either form.
  ExpectRules(canonical_only,
              {
                  {"/c/page.html", Page("<link rel=canonical href=\"page.html\">"), Refusal::kNone,
                   "/c/page"},
                  {"/c/index.html", Page("<link rel=canonical href=\"/c/index.html\">"),
                   Refusal::kNone, "/c/"},
                  {"/c/clean.html", Page("<link rel=canonical href=\"/c/clean\">"), Refusal::kNone,
                   "/c/clean"},
                  {"/c/copy.html", Page("<link rel=canonical href=\"page.html\">"),
                   Refusal::kCanonical, nullptr},
              });
}

// The index name must match the whole file name and its case, so INDEX.HTML, myindex.html and
// index.html.pdf keep their own URLs.
TEST(PageRulesTest, IndexPagesGetTheirFolderUrl) {
  SiteSettings settings;
  settings.index_urls = true;
  ExpectRules(settings, {
                            {"/index.html", "", Refusal::kNone, "/"},
                            // Servers answer a folder with index.html alone by default.
                            {"/blog/index.htm", "", Refusal::kNone, "/blog/index.htm"},
                            {"/blog/INDEX.HTML", "", Refusal::kNone, "/blog/INDEX.HTML"},
                            {"/blog/myindex.html", "", Refusal::kNone, "/blog/myindex.html"},
                            {"/blog/index.html.pdf", "", Refusal::kNone, "/blog/index.html.pdf"},
                        });
  // Widened, the first name a folder holds takes its URL; never two entries with one URL.
  settings.index_names = {"index.html", "index.htm"};
  // index.html comes first in index_names, so in /both/ it takes the folder's URL and index.htm
  // keeps its own; alone in /blog/, index.htm takes it.
  ExpectRules(settings, {
                            {"/blog/index.htm", "", Refusal::kNone, "/blog/"},
                            {"/both/index.html", "", Refusal::kNone, "/both/"},
                            {"/both/index.htm", "", Refusal::kNone, "/both/index.htm"},
                        });
}

// Each shape is tried with a server that accepts two index names, since the shape, the trailing
// slash and those names together decide a URL.
TEST(PageRulesTest, UrlShapesListWhatTheServerAnswersAndOneEntryAUrl) {
  const auto shaped = [](UrlShape shape, bool trailing_slash) {
    SiteSettings settings;
    settings.urls = shape;
    settings.trailing_slash = trailing_slash;
    settings.index_names = {"index.html", "index.htm"};
    return settings;
  };
  const std::vector<RuleCase> files = {
      {"/about.html", "", Refusal::kNone, "/about.html"},
      {"/blog/index.html", "", Refusal::kNone, "/blog/index.html"},
  };
  // With file URLs the index names have no effect: /blog/index.html is listed as it stands.
  ExpectRules(shaped(UrlShape::kFiles, true), files);
  ExpectRules(shaped(UrlShape::kFolders, true),
              {
                  {"/blog/index.html", "", Refusal::kNone, "/blog/"},
                  {"/about.html", "", Refusal::kNone, "/about.html"},
                  {"/index.html", "", Refusal::kNone, "/"},
              });
  // Without the trailing slash a folder loses its last character, but the root would be left with
  // an empty path.
  ExpectRules(shaped(UrlShape::kFolders, false),
              {
                  {"/blog/index.html", "", Refusal::kNone, "/blog"},
                  {"/index.html", "", Refusal::kNone, "/"},  // the root stays "/"
              });
  // Dropping the extension is for .html alone, so a.html and a.htm get different URLs and both are
  // listed.
  ExpectRules(shaped(UrlShape::kClean, true),
              {
                  {"/about.html", "", Refusal::kNone, "/about"},
                  // A .htm keeps its own URL: the host tries no "$uri.htm".
                  {"/docs/guide.htm", "", Refusal::kNone, "/docs/guide.htm"},
                  {"/a.html", "", Refusal::kNone, "/a"},
                  {"/a.htm", "", Refusal::kNone, "/a.htm"},
                  {"/report.pdf", "", Refusal::kNone, "/report.pdf"},
                  {"/blog/index.html", "", Refusal::kNone, "/blog/"},
              });
  // about.html and about/index.html both come out as /about. The plain file has it and the index
  // page is refused with kSameUrl; /news has no such rival.
  ExpectRules(shaped(UrlShape::kClean, false),
              {
                  {"/about.html", "", Refusal::kNone, "/about"},
                  {"/about/index.html", "", Refusal::kSameUrl, ""},  // /about is about.html
                  {"/news/index.html", "", Refusal::kNone, "/news"},
              });
  // index_urls is the short form of "folders".
  SiteSettings index_urls;
  index_urls.index_urls = true;
  EXPECT_EQ(index_urls.Shape(), UrlShape::kFolders);
}

// Tests the robots.txt rules against the URL that would be written, after the index page has been
// given its folder's URL.
TEST(PageRulesTest, RobotsTxtDecidesOnTheUrlAsListed) {
  SiteSettings settings = AllPageRules();
  settings.index_urls = true;
  ExpectRules(settings,
              {
                  {"/private/a.html", "", Refusal::kRobotsTxt, nullptr},
                  {"/private/press/r.html", "", Refusal::kNone, "/private/press/r.html"},
                  {"/docs/a.pdf", "", Refusal::kRobotsTxt, nullptr},
                  {"/docs/a b.pdf", "", Refusal::kRobotsTxt, nullptr},
                  {"/docs/open.pdf", "", Refusal::kNone, "/docs/open.pdf"},
                  // As /shop/ it is allowed; its file name is not what a crawler sees.
                  {"/shop/index.html", "", Refusal::kNone, "/shop/"},
              },
              "User-agent: *\n"
              "Disallow: /private/\n"
              "Allow: /private/press/\n"
              "Disallow: /*.pdf$\n"
              "Allow: /docs/open.pdf\n"
              "Disallow: /shop/index.html\n");
}

// Records what a run refused, in order.
class RefusalLog final : public RunObserver {
 public:
  // Stores the rule by its name, so a failed comparison prints words and not numbers.
  void OnRefused(const std::string& web_path, Refusal rule) override {
    refused.emplace_back(web_path, RefusalName(rule));
  }
  // The second half is a view and copies nothing, so the names it points to must outlive the log.
  std::vector<std::pair<std::string, std::string_view>> refused;
};

// The file system, the operator and the log are shared by all the runs of one test: files added,
// prompts counted and refusals logged carry over to the next run. Each test starts with new ones.
class PageRulesRunTest : public ::testing::Test {
 protected:
  PageRulesRunTest() {
    op_.server = kBase;
    op_.directory = "/site";
    fs_.AddFolder("/site", kDate);
  }
  // Replaces the previous engine, so nothing it held reaches this run. The outcome is not
  // returned; a test that needs it calls CrearSiteMap on engine_ directly.
  std::string Run(SiteSettings settings) {
    // Each run's engine is made with its plan, as a caller makes one.
    engine_.emplace(op_, fs_.Factory(),
                    EngineLinks{.plan = PlanOf(std::move(settings)), .observer = &log_});
    engine_->CrearSiteMap();
    return engine_->sSitemap();
  }
  // Matches from "<loc>" to "</loc>", so /a.html is not found in the entry of a longer path.
  static bool Lists(const std::string& text, const std::string& web_path) {
    return text.find("<loc>" + std::string(kBase) + web_path + "</loc>") != std::string::npos;
  }

  MemoryFileSystem fs_;
  ScriptedOperator op_;
  // Empty until the first Run, so a test must call Run before it uses engine_. It stays afterwards
  // for its stats or for a second pass.
  std::optional<SitemapEngine> engine_;  // the last Run's
  RefusalLog log_;
};

// /members/ can be refused as a whole, but /private/ has to be walked, because a longer Allow
// opens a folder inside it.
TEST_F(PageRulesRunTest, ADisallowedFolderIsNotEnteredUnlessSomethingBelowIsAllowed) {
  fs_.AddFile("/site/robots.txt",
              "User-agent: *\nDisallow: /members/\nDisallow: /private/\nAllow: /private/press/\n");
  fs_.AddFile("/site/members/a.html", "", kDate);
  fs_.AddFile("/site/private/b.html", "", kDate);
  fs_.AddFile("/site/private/press/c.html", "", kDate);
  fs_.AddFile("/site/logs/d.html", "", kDate);
  fs_.AddFile("/site/e.png", "", kDate);
  const std::string text = Run(AllPageRules());
  EXPECT_TRUE(Lists(text, "/e.png"));
  EXPECT_TRUE(Lists(text, "/private/press/c.html"));
  EXPECT_FALSE(Lists(text, "/private/b.html"));
  EXPECT_FALSE(Lists(text, "/members/a.html"));
  // The folders walked (private/, private/press/) are no entries, but nothing left out.
  const std::vector<std::pair<std::string, std::string_view>> expected = {
      {"/robots.txt", "excluded name"},
      {"/logs/", "folder word"},
      {"/members/", "robots.txt"},
      {"/private/b.html", "robots.txt"},
  };
  // A folder refused as a whole gives one line with a slash at the end, and its files give none:
  // neither a.html nor d.html appears.
  EXPECT_EQ(log_.refused, expected);
  // The members folder was never listed.
  for (const std::string& line : fs_.log()) EXPECT_EQ(line.find("members"), std::string::npos);
  const RunStats& stats = engine_->stats();
  // Two refusals: the folder /members/, counted once whatever it holds, and the file
  // /private/b.html.
  EXPECT_EQ(stats.refused_by[static_cast<std::size_t>(Refusal::kRobotsTxt)], 2u);
  EXPECT_EQ(stats.refused_by[static_cast<std::size_t>(Refusal::kExtension)], 0u);
}

// A rule cut in the middle is shorter and may match more than its author wrote, so a partial last
// line must not be used.
TEST_F(PageRulesRunTest, ARuleThatTheReadLimitCutsIsDroppedWhole) {
  // "Allow: /private/press/" straddles the 500 KiB that crawlers read: read as
  // "Allow: /private/pr", it would allow the disallowed /private/prices.html.
  std::string robots = "User-agent: *\nDisallow: /private/\n";
  const std::string rule = "Allow: /private/press/\n";
  while (robots.size() + 40 < 500 * 1024) robots += "# a comment to fill the file out\n";
  // Each filler line is 33 bytes and the loop stops once fewer than 41 are left, so at least 8
  // remain and the unsigned subtraction cannot wrap. The text ends up at 511,992 bytes, and the
  // newline and the rule follow.
  robots.append(500 * 1024 - robots.size() - 8, '#');
  robots += "\n" + rule;
  // Together the two checks prove that the rule starts before the limit and ends after it, should
  // the filler or the rule be changed.
  ASSERT_GT(robots.size(), 500u * 1024);
  ASSERT_LT(robots.size() - rule.size(), 500u * 1024);
  fs_.AddFile("/site/robots.txt", robots);
  fs_.AddFile("/site/private/prices.html", "", kDate);
  fs_.AddFile("/site/private/press/p.html", "", kDate);
  const std::string text = Run(AllPageRules());
  // With the Allow gone only "Disallow: /private/" is left, so both files below it are refused.
  EXPECT_FALSE(Lists(text, "/private/prices.html")) << text;
  EXPECT_FALSE(Lists(text, "/private/press/p.html"));  // past the limit: not read at all
}

// The same noindex page is stored in both byte orders. Read as single bytes, its tag would have a
// zero beside each letter and would not be recognised.
TEST_F(PageRulesRunTest, AUtf16PageIsReadByItsByteOrderMark) {
  const auto utf16 = [](const std::string& ascii, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    // The braces build a string of exactly two characters, zero byte included; from a C string the
    // zero would end it.
    for (char c : ascii) bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
  };
  const std::string page = Page("<meta name=robots content=noindex>");
  fs_.AddFile("/site/le.html", utf16(page, true), kDate);
  fs_.AddFile("/site/be.html", utf16(page, false), kDate);
  // The counterpart without noindex: it shows that a UTF-16 page is not refused for its encoding
  // alone.
  fs_.AddFile("/site/plain.html", utf16(Page(""), true), kDate);
  const std::string text = Run(AllPageRules());
  EXPECT_FALSE(Lists(text, "/le.html"));
  EXPECT_FALSE(Lists(text, "/be.html"));
  EXPECT_TRUE(Lists(text, "/plain.html"));
}

// A robots.txt that exists but cannot be opened must not be taken for a missing one, which would
// list pages it disallows. The operator is asked instead.
TEST_F(PageRulesRunTest, RobotsTxtThatCannotBeReadIsAFailureAndAMissingOneAllowsAll) {
  fs_.AddFile("/site/a.html", "", kDate);
  // Missing: everything is listed, with no prompt.
  EXPECT_TRUE(Lists(Run(AllPageRules()), "/a.html"));
  EXPECT_EQ(op_.prompts(), 0);

  fs_.AddFile("/site/robots.txt", "User-agent: *\nDisallow: /a.html\n");
  fs_.FailNext(Call::kOpen, "/site/robots.txt");
  op_.answers = {MessageAnswer::kRetry};
  EXPECT_FALSE(Lists(Run(AllPageRules()), "/a.html"));  // the retry read it
  // The count covers the whole test; the first run, without a robots.txt, added nothing to it.
  EXPECT_EQ(op_.prompts(), 1);

  fs_.FailNext(Call::kOpen, "/site/robots.txt");
  op_.answers = {MessageAnswer::kAbort};
  // Uses the engine of the last Run, because the outcome is needed here. root_listed is false as
  // robots.txt is read before the root folder, and the abort comes in between.
  const RunOutcome outcome = engine_->CrearSiteMap();
  EXPECT_EQ(outcome.ending, RunOutcome::Ending::kAborted);
  EXPECT_FALSE(outcome.root_listed);
}

// A page that cannot be read might say noindex, so it is neither listed nor dropped until the
// operator has answered.
TEST_F(PageRulesRunTest, APageThatCannotBeReadRaisesThePrompt) {
  fs_.AddFile("/site/a.html", Page("<meta name=robots content=noindex>"), kDate);
  fs_.AddFile("/site/b.html", Page(""), kDate);
  fs_.FailNext(Call::kOpen, "/site/a.html");
  op_.answers = {MessageAnswer::kRetry};
  std::string text = Run(AllPageRules());
  EXPECT_EQ(op_.prompts(), 1);
  EXPECT_FALSE(Lists(text, "/a.html"));  // read again, and refused
  EXPECT_TRUE(Lists(text, "/b.html"));

  // This time the file opens and the read fails, which has to lead to the same prompt; aborting
  // ends the whole run, not just this page.
  fs_.FailNext(Call::kRead, "/site/a.html");
  op_.answers = {MessageAnswer::kAbort};
  EXPECT_EQ(engine_->CrearSiteMap().ending, RunOutcome::Ending::kAborted);
}

// Opening pages is the costly part, so it must happen only for a page that a rule has to read and
// that no other rule has refused already.
TEST_F(PageRulesRunTest, PagesAreReadOnlyWhenARuleNeedsThemAndOnlyIfListedOtherwise) {
  fs_.AddFile("/site/big.html", Page(""), kDate);
  fs_.AddFile("/site/logs/hidden.html", Page(""), kDate);
  fs_.AddFile("/site/style.css", "", kDate);
  fs_.AddFile("/site/doc.pdf", "", kDate);
  // With default settings no rule reads the content of these pages, so the log may not name a
  // single .html file.
  Run(SiteSettings{});
  EXPECT_TRUE(fs_.log().empty() ||
              std::none_of(fs_.log().begin(), fs_.log().end(), [](const std::string& line) {
                return line.find(".html") != std::string::npos;
              }));
  SiteSettings canonical;
  canonical.canonical = true;
  Run(canonical);
  const std::vector<std::string>& log = fs_.log();
  // The log still holds the first run, which opened no page, so a count of 1 means that the second
  // run opened this one exactly once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "open /site/big.html"), 1);
  // hidden.html lies in /logs/, a folder refused by its name, so it is not reached. The other two
  // are no pages, and a canonical rule has nothing to read in them.
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
    EXPECT_EQ(line.find(".pdf"), std::string::npos) << line;
    EXPECT_EQ(line.find(".css"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace crear

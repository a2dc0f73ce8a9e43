#include "engine/sitemap_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "engine/xml_escape.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;
using Answer = MessageAnswer;

constexpr char kBase[] = "http://www.example.cat";
const std::string kHeader =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n"
    "<!-- generator='https://crear-sitemap.example/'-->\r\n"
    "<urlset xmlns='http://www.google.com/schemas/sitemap/0.84'>\r\n";
const std::string kFooter = "</urlset>\r\n";

// The entry line of a root-relative path, dated 2020-01-02 03:04:05, with its line end.
std::string Line(const std::string& web_path) {
  return "<url><loc>" + std::string(kBase) + web_path +
         "</loc><lastmod>2020-01-02T03:04:05Z</lastmod><priority>0.5</priority></url>\r\n";
}

class SitemapEngineTest : public ::testing::Test {
 protected:
  SitemapEngineTest() {
    op_.server = kBase;
    op_.directory = "/site";
    fs_.AddFolder("/site");
  }

  void Add(const std::string& path) { fs_.AddFile(path, "", kDate); }
  void AddFolder(const std::string& path) { fs_.AddFolder(path, kDate); }

  // Runs the generation and returns the text it left in the run state.
  std::string Run() {
    engine_.CrearSiteMap();
    return engine_.state().sSitemap;
  }

  static constexpr DateTime kDate{2020, 1, 2, 3, 4, 5};
  MemoryFileSystem fs_;
  ScriptedOperator op_;
  SitemapEngine engine_{op_, fs_.Factory()};
};

TEST_F(SitemapEngineTest, EmptyRootGivesTheFrameAlone) {
  EXPECT_EQ(Run(), kHeader + kFooter);
  EXPECT_EQ(op_.editor, kHeader + kFooter);
  EXPECT_EQ(op_.texts(), std::vector<std::string>{"Sitemap Fet!"});
  EXPECT_EQ(op_.boxes[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(engine_.state().iUtcOffset, 0);
}

TEST_F(SitemapEngineTest, WalksDepthFirstInPreOrder) {
  Add("/site/index.html");
  Add("/site/about.htm");
  Add("/site/style.css");
  AddFolder("/site/a");
  Add("/site/a/one.pdf");
  Add("/site/a/b/two.pdf");
  AddFolder("/site/a/manual.htm");  // a folder with an entry of its own
  Add("/site/a/manual.htm/p.html");
  Add("/site/z.txt");
  Add("/site/robots.txt");
  EXPECT_EQ(Run(), kHeader + Line("/about.htm") + Line("/index.html") + Line("/z.txt") +
                       Line("/a/one.pdf") + Line("/a/b/two.pdf") + Line("/a/manual.htm") +
                       Line("/a/manual.htm/p.html") + kFooter);
}

TEST_F(SitemapEngineTest, RefusedFolderHidesEverythingBelowIt) {
  Add("/site/logs/a.html");
  Add("/site/logs/public/b.html");
  Add("/site/blogs/c.html");
  Add("/site/docs/d.html");
  EXPECT_EQ(Run(), kHeader + Line("/docs/d.html") + kFooter);
  for (const std::string& entry : fs_.log()) EXPECT_EQ(entry.find("logs"), std::string::npos);
}

TEST_F(SitemapEngineTest, FolderWordsAreLookedForBelowTheRootOnly) {
  for (const char* root : {"/srv/templates-site", "/home/me/blogsite", "/temp/site"}) {
    SCOPED_TRACE(root);
    op_.directory = root;
    fs_.AddFile(std::string(root) + "/a.html", "", kDate);
    fs_.AddFile(std::string(root) + "/docs/b.html", "", kDate);
    fs_.AddFile(std::string(root) + "/docs/logs/c.html", "", kDate);
    EXPECT_EQ(Run(), kHeader + Line("/a.html") + Line("/docs/b.html") + kFooter);
  }
}

TEST_F(SitemapEngineTest, RootTypedAnyWayGivesTheSameUrls) {
  fs_.AddFile("/srv/site/index.html", "", kDate);
  fs_.AddFile("/srv/site/robots.txt", "", kDate);
  fs_.AddFile("/srv/site/publications/site.html", "", kDate);
  const std::string expected =
      kHeader + Line("/index.html") + Line("/publications/site.html") + kFooter;
  for (const char* typed : {"/srv/site", "/srv/site/", "/srv/site//", "/srv//site"}) {
    SCOPED_TRACE(typed);
    op_.directory = typed;
    EXPECT_EQ(Run(), expected);
  }
}

TEST_F(SitemapEngineTest, OpensOnlySmallPagesNeverSpecialFilesOrLargePages) {
  fs_.AddSpecial("/site/pipe.html");
  fs_.AddFile("/site/big.html", std::string(256, ' '), kDate);
  fs_.AddFile("/site/small.html", "<p>hi</p>", kDate);
  EXPECT_EQ(Run(), kHeader + Line("/big.html") + Line("/small.html") + kFooter);
  EXPECT_EQ(
      fs_.log(),
      (std::vector<std::string>{"open /site/crear-sitemap.toml",  // the site's settings, if any
                                "open /site/small.html", "read /site/small.html"}));
}

TEST_F(SitemapEngineTest, EmptyFieldShowsTheWarningAndChangesNothing) {
  Add("/site/a.html");
  Run();
  const RunState before = engine_.state();
  for (const auto& [server, dir] : {std::pair{"", "/site"}, {kBase, ""}, {"", ""}}) {
    op_.server = server;
    op_.directory = dir;
    op_.editor = "hand-made text";
    op_.boxes.clear();
    Run();
    EXPECT_EQ(op_.texts(), std::vector<std::string>{
                               "Heu de proporcionar el directori local i el servidor web!"});
    EXPECT_EQ(op_.boxes[0].icon, MessageIcon::kExclamation);
    EXPECT_EQ(op_.editor, "hand-made text");
    EXPECT_EQ(engine_.state().sSitemap, before.sSitemap);
    EXPECT_EQ(engine_.state().sLocalDir, before.sLocalDir);
  }
}

TEST_F(SitemapEngineTest, BlankFieldPassesTheCheckAndFailsAtTheRootFolder) {
  op_.directory = "   ";
  Run();
  EXPECT_EQ(engine_.state().sLocalDir, "   ");
  ASSERT_EQ(op_.prompts(), 1);
  EXPECT_EQ(op_.boxes[0].text.rfind("Error Inesperado: 2 Generado Por MemoryFileSystem -> ", 0),
            0u);
}

TEST_F(SitemapEngineTest, MissingRootIgnoredThroughoutGivesTheFrameAlone) {
  op_.directory = "/missing";
  op_.answers.assign(10, Answer::kIgnore);
  EXPECT_EQ(Run(), kHeader + kFooter);
  // Steps 11, 12, 13, 14, 17 and 18 each fail for want of the root folder.
  EXPECT_EQ(op_.prompts(), 6);
  EXPECT_EQ(op_.editor, kHeader + kFooter);
  EXPECT_EQ(op_.boxes.back().text, "Sitemap Fet!");
}

TEST_F(SitemapEngineTest, ServiceCreationRetriedOrIgnored) {
  Add("/site/a.html");
  fs_.FailNext(Call::kCreate, "");
  op_.answers = {Answer::kRetry};
  EXPECT_EQ(Run(), kHeader + Line("/a.html") + kFooter);
  EXPECT_EQ(op_.prompts(), 1);

  // The settings step makes a service of its own first: both fail, and both are ignored.
  op_.boxes.clear();
  fs_.FailNext(Call::kCreate, "", 2);
  op_.answers.assign(10, Answer::kIgnore);
  EXPECT_EQ(Run(), kHeader + kFooter);
  EXPECT_EQ(op_.prompts(), 8);  // the settings, 6, then the six that follow from a missing root
}

TEST_F(SitemapEngineTest, EntryStepIgnoredAfterAListedFileRepeatsThatEntry) {
  Add("/site/a.html");
  Add("/site/b.html");
  Add("/site/c.html");
  fs_.FailNext(Call::kPath, "/site/b.html");
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), kHeader + Line("/a.html") + Line("/a.html") + Line("/c.html") + kFooter);
}

TEST_F(SitemapEngineTest, EntryStepIgnoredAtTheFirstFileAddsNothing) {
  Add("/site/a.html");
  Add("/site/b.html");
  fs_.FailNext(Call::kDate, "/site/a.html");
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), kHeader + Line("/b.html") + kFooter);
}

TEST_F(SitemapEngineTest, EntryStepRetriedReadsTheSameFileAgain) {
  Add("/site/a.html");
  fs_.FailNext(Call::kDate, "/site/a.html", 2);
  op_.answers = {Answer::kRetry, Answer::kRetry};
  EXPECT_EQ(Run(), kHeader + Line("/a.html") + kFooter);
  EXPECT_EQ(op_.prompts(), 2);
}

TEST_F(SitemapEngineTest, FileListingIgnoredSkipsTheRootFilesButWalksOn) {
  Add("/site/a.html");
  Add("/site/d/b.html");
  fs_.FailNext(Call::kFiles, "/site");
  op_.answers.assign(10, Answer::kIgnore);
  // Steps 12, 13, 14 and 17 fail; the walk at step 18 still runs.
  EXPECT_EQ(Run(), kHeader + Line("/d/b.html") + kFooter);
  EXPECT_EQ(op_.prompts(), 4);
}

class WalkFailureTest : public SitemapEngineTest {
 protected:
  WalkFailureTest() {
    Add("/site/root.html");
    Add("/site/a/one.html");
    Add("/site/b/two.html");
    Add("/site/c/three.html");
    fs_.FailNext(Call::kFiles, "/site/b");
  }
};

TEST_F(WalkFailureTest, RetryRunsTheWholeWalkAgainAndDoublesItsEarlierEntries) {
  op_.answers = {Answer::kRetry};
  EXPECT_EQ(Run(), kHeader + Line("/root.html") + Line("/a/one.html") + Line("/a/one.html") +
                       Line("/b/two.html") + Line("/c/three.html") + kFooter);
}

TEST_F(WalkFailureTest, IgnoreDropsTheRestOfTheWalk) {
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), kHeader + Line("/root.html") + Line("/a/one.html") + kFooter);
  EXPECT_EQ(op_.boxes.back().text, "Sitemap Fet!");
}

TEST_F(WalkFailureTest, AbortKeepsTheEditorAndResetsThePointer) {
  op_.editor = "earlier text";
  op_.answers = {Answer::kAbort};
  EXPECT_EQ(Run(), kHeader + Line("/root.html") + Line("/a/one.html"));
  EXPECT_EQ(op_.editor, "earlier text");
  EXPECT_EQ(op_.editor_sets, 0);
  EXPECT_EQ(op_.pointer_resets, 1);
  EXPECT_EQ(op_.prompts(), 1);
  EXPECT_EQ(op_.boxes.size(), 1u);  // no "Sitemap Fet!"
}

TEST_F(WalkFailureTest, PromptShowsTheServiceFailure) {
  fs_.FailNext(Call::kFiles, "/site/b", 1, {-3, "Disc", "gone"});
  Run();
  ASSERT_EQ(op_.boxes.size(), 1u);
  EXPECT_EQ(op_.boxes[0].text, "Error Inesperado: -3 Generado Por Disc -> gone");
  EXPECT_EQ(op_.boxes[0].icon, MessageIcon::kQuestion);
  EXPECT_EQ(op_.boxes[0].buttons, MessageButtons::kAbortRetryIgnore);
}

TEST_F(WalkFailureTest, OutcomeSaysHowTheRunEnded) {
  const struct {
    Answer answer;
    RunOutcome::Ending ending;
    int ignored;
  } cases[] = {
      {Answer::kRetry, RunOutcome::Ending::kCompleted, 0},
      {Answer::kIgnore, RunOutcome::Ending::kCompleted, 1},
      {Answer::kAbort, RunOutcome::Ending::kAborted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    fs_.FailNext(Call::kFiles, "/site/b");
    op_.answers = {c.answer};
    const RunOutcome outcome = engine_.CrearSiteMap();
    EXPECT_EQ(outcome.ending, c.ending);
    EXPECT_EQ(outcome.ignored_failures, c.ignored);
    EXPECT_TRUE(outcome.root_listed);
  }
  op_.server.clear();
  EXPECT_EQ(engine_.CrearSiteMap().ending, RunOutcome::Ending::kEmptyFields);
}

TEST_F(SitemapEngineTest, MissingRootIsNotListed) {
  op_.directory = "/missing";
  op_.answers = {Answer::kIgnore, Answer::kIgnore, Answer::kIgnore, Answer::kIgnore,
                 Answer::kIgnore, Answer::kIgnore, Answer::kIgnore};
  const RunOutcome outcome = engine_.CrearSiteMap();
  EXPECT_EQ(outcome.ending, RunOutcome::Ending::kCompleted);
  EXPECT_FALSE(outcome.root_listed);
}

// Records what a run reports beside its boxes.
class RecordingObserver final : public RunObserver {
 public:
  std::vector<std::string> skipped;
  std::vector<std::pair<std::string, std::size_t>> long_urls;
  void OnSkipped(const ErrorInfo& info) override { skipped.push_back(info.Description); }
  void OnLongUrl(const std::string& path, std::size_t length) override {
    long_urls.emplace_back(path, length);
  }
};

TEST_F(WalkFailureTest, SkipPolicyLeavesOutWhatFailedAndWalksOn) {
  RecordingObserver observer;
  SitemapEngine engine(op_, fs_.Factory(),
                       {.plan = PlanOf({}, 1, FailurePolicy::kSkipItems), .observer = &observer});
  Add("/site/c/four.html");
  Add("/site/c/d/five.html");
  fs_.FailNext(Call::kDate, "/site/c/four.html", 1, {EIO, "FileSystem", "bad date: four"});
  fs_.FailNext(Call::kSubFolders, "/site/c/d", 1, {EACCES, "FileSystem", "no entry: d"});
  const RunOutcome outcome = engine.CrearSiteMap();
  EXPECT_EQ(engine.state().sSitemap,
            kHeader + Line("/root.html") + Line("/a/one.html") + Line("/c/three.html") + kFooter);
  EXPECT_EQ(observer.skipped, (std::vector<std::string>{"injected failure: /site/b",
                                                        "bad date: four", "no entry: d"}));
  EXPECT_EQ(engine.stats().skipped, 3u);
  EXPECT_EQ(outcome.ending, RunOutcome::Ending::kCompleted);
  EXPECT_EQ(outcome.ignored_failures, 0);
  EXPECT_EQ(op_.prompts(), 0);
}

TEST_F(SitemapEngineTest, SkipPolicyStillPromptsForTheRoot) {
  SitemapEngine engine(op_, fs_.Factory(), {.plan = PlanOf({}, 1, FailurePolicy::kSkipItems)});
  fs_.FailNext(Call::kFiles, "/site");
  EXPECT_EQ(engine.CrearSiteMap().ending, RunOutcome::Ending::kAborted);
  EXPECT_EQ(op_.prompts(), 1);
}

TEST_F(SitemapEngineTest, ReportsUrlsLongerThanTheProtocolAllows) {
  RecordingObserver observer;
  SitemapEngine engine(op_, fs_.Factory(), {.observer = &observer});
  const std::string name(2048 - std::string(kBase).size() - 1 - 5, 'n');  // URL of 2,048
  Add("/site/" + name + ".html");
  Add("/site/" + name + "x.html");
  engine.CrearSiteMap();
  ASSERT_EQ(observer.long_urls.size(), 1u);
  EXPECT_EQ(observer.long_urls[0].first, "/site/" + name + "x.html");
  EXPECT_EQ(observer.long_urls[0].second, 2049u);
  EXPECT_EQ(engine.stats().long_urls, 1u);
}

TEST_F(SitemapEngineTest, DateOutOfRangeIsAFailureOfThatItem) {
  fs_.AddFile("/site/past.html", "", DateTime{0, 12, 31, 0, 0, 0});
  op_.answers = {Answer::kIgnore};
  Run();
  ASSERT_EQ(op_.prompts(), 1);
  EXPECT_EQ(op_.boxes[0].text.rfind("Error Inesperado: 75 Generado Por CrearSiteMap -> Date out "
                                    "of range",
                                    0),
            0u)
      << op_.boxes[0].text;
}

TEST_F(SitemapEngineTest, EditorStepRetriedOrIgnored) {
  Add("/site/a.html");
  op_.failing_editor_sets = 1;
  op_.answers = {Answer::kRetry};
  Run();
  EXPECT_EQ(op_.editor, kHeader + Line("/a.html") + kFooter);

  op_.editor = "earlier text";
  op_.boxes.clear();
  op_.failing_editor_sets = 1;
  op_.answers = {Answer::kIgnore};
  Run();
  EXPECT_EQ(op_.editor, "earlier text");
  EXPECT_EQ(op_.texts().back(), "Sitemap Fet!");
}

TEST_F(SitemapEngineTest, EachRunStartsAfresh) {
  Add("/site/a.html");
  Run();
  fs_.Remove("/site/a.html");
  Add("/site/b.html");
  EXPECT_EQ(Run(), kHeader + Line("/b.html") + kFooter);
}

TEST_F(SitemapEngineTest, DeepTreeDoesNotExhaustTheStack) {
  std::string path = "/site";
  for (int i = 0; i < 5000; ++i) path += "/d";
  Add(path + "/deep.html");
  const std::string text = Run();
  EXPECT_NE(text.find("/d/d/deep.html</loc>"), std::string::npos);
}

TEST_F(SitemapEngineTest, AServerWithAPasswordOrQueryStopsAtTheFirstStep) {
  Add("/site/a.html");
  for (const char* server : {"http://user:secret@www.example.cat", "http://www.example.cat/?a=b",
                             "http://www.example.cat/#top"}) {
    SCOPED_TRACE(server);
    op_.server = server;
    op_.boxes.clear();
    op_.answers = {Answer::kAbort};
    EXPECT_EQ(engine_.CrearSiteMap().ending, RunOutcome::Ending::kAborted);
    ASSERT_EQ(op_.prompts(), 1);
    EXPECT_EQ(op_.boxes[0].text.rfind("Error Inesperado: 22 Generado Por CrearSiteMap -> The web "
                                      "server's URL holds a ",
                                      0),
              0u)
        << op_.boxes[0].text;
    EXPECT_EQ(op_.boxes[0].text.find("secret"), std::string::npos);
    EXPECT_EQ(op_.editor.find("a.html"), std::string::npos);
  }
}

TEST_F(SitemapEngineTest, IgnoringARefusedSettingsFileKeepsTheWholeFrame) {
  Add("/site/a.html");
  fs_.AddFile("/site/crear-sitemap.toml", "protocol = \"0.9\"\ncolour = \"blue\"\n");
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), kHeader + Line("/a.html") + kFooter);  // the built-in settings
  ASSERT_EQ(op_.prompts(), 1);
  EXPECT_NE(op_.boxes[0].text.find("crear-sitemap.toml:2: colour: is not a setting"),
            std::string::npos);
  EXPECT_EQ(op_.editor, kHeader + Line("/a.html") + kFooter);
}

TEST_F(SitemapEngineTest, TheSettingsAlternatesAndImagesWithoutAPlanAsTheWindowRuns) {
  fs_.AddFile("/site/crear-sitemap.toml",
              "protocol = \"0.9\"\npriority = \"none\"\nlastmod = \"none\"\n"
              "alternates = true\nimages = true\n");
  fs_.AddFile("/site/ca.html",
              "<html lang=ca><link rel=alternate hreflang=es href=es/es.html><img src=a.png>");
  fs_.AddFile("/site/a.png", "");
  fs_.AddFile("/site/es/es.html", "<html lang=es><link rel=alternate hreflang=ca href=../ca.html>");
  const std::string url = std::string(kBase);
  const std::string link_es =
      "<xhtml:link rel=\"alternate\" hreflang=\"es\" href=\"" + url + "/es/es.html\"/>";
  const std::string link_ca =
      "<xhtml:link rel=\"alternate\" hreflang=\"ca\" href=\"" + url + "/ca.html\"/>";
  const std::string header =
      "<?xml version='1.0' encoding='UTF-8'?>\r\n"
      "<!-- generator='https://crear-sitemap.example/'-->\r\n"
      "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9' "
      "xmlns:xhtml='http://www.w3.org/1999/xhtml' "
      "xmlns:image='http://www.google.com/schemas/sitemap-image/1.1'>\r\n";
  const std::string png = "<url><loc>" + url + "/a.png</loc></url>\r\n";
  const std::string ca = "<url><loc>" + url + "/ca.html</loc><image:image><image:loc>" + url +
                         "/a.png</image:loc></image:image>" + link_es + link_ca + "</url>\r\n";
  EXPECT_EQ(Run(), header + png + ca + "<url><loc>" + url + "/es/es.html</loc>" + link_ca +
                       link_es + "</url>\r\n" + kFooter);
  EXPECT_EQ(op_.editor, engine_.state().sSitemap);

  // The walk's step ignored: the root's pages keep what their cluster settles, and no
  // more.
  fs_.FailNext(Call::kFiles, "/site/es");
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), header + png + "<url><loc>" + url + "/ca.html</loc><image:image><image:loc>" +
                       url + "/a.png</image:loc></image:image>" + link_es + link_ca + "</url>\r\n" +
                       kFooter);
  EXPECT_EQ(engine_.stats().hreflang_problems, 1u);  // es.html is not in the sitemap

  // With the old protocol, the failure prompt, and the pane as it was.
  fs_.AddFile("/site/crear-sitemap.toml", "alternates = true\n");
  op_.editor = "earlier";
  op_.answers = {Answer::kAbort};
  engine_.CrearSiteMap();
  ASSERT_FALSE(op_.boxes.empty());
  EXPECT_NE(op_.boxes.back().text.find("alternates (xhtml:link): needs protocol \"0.9\""),
            std::string::npos)
      << op_.boxes.back().text;
  EXPECT_EQ(op_.editor, "earlier");
}

// Rebuilds the text from what a sink is handed, and checks that each entry's values are
// those its line holds.
class TextOfSink final : public EntrySink {
 public:
  void Frame(std::string_view line) override { text.append(line).append("\r\n"); }
  void Entry(const SitemapEntry& entry) override {
    text.append(entry.line).append("\r\n");
    ++entries;
    const std::string line(entry.line);
    const auto element = [&line](const std::string& name) {
      const std::size_t at = line.find("<" + name + ">");
      if (at == std::string::npos) return std::string();
      const std::size_t from = at + name.size() + 2;
      return line.substr(from, line.find("</" + name + ">") - from);
    };
    EXPECT_EQ(XmlUnescape(element("loc")).value_or("?"), entry.url) << line;
    EXPECT_EQ(element("lastmod"), entry.lastmod) << line;
    EXPECT_EQ(element("changefreq"), entry.changefreq) << line;
    EXPECT_EQ(element("priority"), entry.priority) << line;
  }
  std::string text;
  std::size_t entries = 0;
};

// A caller that takes the sitemap as it is made gets the frame's lines and the entries, with
// their values typed, that make exactly the text of a run that holds it: with a walk
// retried, a root that could not be listed, escaped URLs, rules, and alternates (handed
// over once the site has settled them).
TEST_F(SitemapEngineTest, ASinkGetsTheFrameAndTypedEntriesOfTheHeldText) {
  for (int i = 0; i < 2'000; ++i) {
    Add("/site/d" + std::to_string(i % 40) + "/page" + std::to_string(i) + ".html");
  }
  Add("/site/a&b'c.html");
  TextOfSink sink;
  SitemapEngine streaming(op_, fs_.Factory(), {.sink = &sink});
  const auto streamed = [&] {
    sink = TextOfSink();
    streaming.CrearSiteMap();
    EXPECT_EQ(streaming.state().sSitemap, "");
    EXPECT_EQ(streaming.text_size(), sink.text.size());
    return sink.text;
  };
  EXPECT_EQ(streamed(), Run());
  EXPECT_EQ(sink.entries, 2'001u);

  const std::string alternates = "protocol = \"0.9\"\nalternates = true\n";
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"the walk retried",
       [&] {
         fs_.FailNext(Call::kFiles, "/site/d7");
         op_.answers = {Answer::kRetry};
       }},
      {"the root's files not listed",
       [&] {
         fs_.FailNext(Call::kFiles, "/site");
         op_.answers.assign(10, Answer::kIgnore);
       }},
      {"rules",
       [&] {
         fs_.AddFile("/site/crear-sitemap.toml",
                     "protocol = \"0.9\"\n[[rules]]\n"
                     "match = \"d3/**\"\nchangefreq = \"daily\"\n"
                     "priority = \"0.9\"\n");
       }},
      {"alternates",
       [&] {
         fs_.AddFile("/site/crear-sitemap.toml", alternates);
         const std::string head =
             "<html><head><link rel=alternate hreflang=ca href=/ca.html>"
             "<link rel=alternate hreflang=es href=/es.html></head>";
         fs_.AddFile("/site/ca.html", head, kDate);
         fs_.AddFile("/site/es.html", head, kDate);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const std::string whole = Run();
    c.arrange();
    EXPECT_EQ(streamed(), whole);
  }
  EXPECT_NE(sink.text.find("<xhtml:link"), std::string::npos);
}

}  // namespace
}  // namespace crear

#include "engine/sitemap_engine.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"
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

TEST_F(SitemapEngineTest, RootWhosePathHoldsAFolderWordListsOnlyItsOwnFiles) {
  op_.directory = "/temp/site";
  fs_.AddFile("/temp/site/a.html", "", kDate);
  fs_.AddFile("/temp/site/docs/b.html", "", kDate);
  EXPECT_EQ(Run(), kHeader + Line("/a.html") + kFooter);
}

TEST_F(SitemapEngineTest, OpensOnlySmallPagesNeverSpecialFilesOrLargePages) {
  fs_.AddSpecial("/site/pipe.html");
  fs_.AddFile("/site/big.html", std::string(256, ' '), kDate);
  fs_.AddFile("/site/small.html", "<p>hi</p>", kDate);
  EXPECT_EQ(Run(), kHeader + Line("/big.html") + Line("/small.html") + kFooter);
  EXPECT_EQ(fs_.log(),
            (std::vector<std::string>{"open /site/small.html", "read /site/small.html"}));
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

  op_.boxes.clear();
  fs_.FailNext(Call::kCreate, "");
  op_.answers.assign(10, Answer::kIgnore);
  EXPECT_EQ(Run(), kHeader + kFooter);
  EXPECT_EQ(op_.prompts(), 7);  // 6, then the six that follow from a missing root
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

}  // namespace
}  // namespace crear

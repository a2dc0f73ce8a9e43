#include "engine/run/sitemap_engine.h"

#include <gtest/gtest.h>

#include <ctime>

#include <cerrno>
#include <functional>

#include "tests/support/engine_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"

namespace crear {
namespace {

using namespace engine_test;

TEST_F(SitemapEngineTest, EmptyRootGivesTheFrameAlone) {
  EXPECT_EQ(Run(), kHeader + kFooter);
  EXPECT_EQ(op_.editor, kHeader + kFooter);
  EXPECT_EQ(op_.texts(), std::vector<std::string>{"Sitemap Fet!"});
  EXPECT_EQ(op_.boxes[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(engine_.state().iUtcOffset, 0);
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

TEST_F(SitemapEngineTest, EmptyFieldShowsTheWarningAndChangesNothing) {
  Add("/site/a.html");
  Run();
  const RunState before = engine_.state();
  const std::string text_before = engine_.sSitemap();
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
    EXPECT_EQ(engine_.sSitemap(), text_before);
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

TEST_F(SitemapEngineTest, SkipPolicyStillPromptsForTheRoot) {
  SitemapEngine engine(op_, fs_.Factory(), {.plan = PlanOf({}, 1, FailurePolicy::kSkipItems)});
  fs_.FailNext(Call::kFiles, "/site");
  EXPECT_EQ(engine.CrearSiteMap().ending, RunOutcome::Ending::kAborted);
  EXPECT_EQ(op_.prompts(), 1);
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

TEST_F(SitemapEngineTest, TheSettingsPageDatesWithoutAPlanAsTheWindowRuns) {
  fs_.AddFile("/site/crear-sitemap.toml", "priority = \"none\"\nlastmod = \"page\"\n");
  fs_.AddFile("/site/a.html",
              "<head><meta property=article:modified_time content=2024-05-06T07:08:09Z>");
  EXPECT_EQ(Run(), kHeader +
                       "<url><loc>http://www.example.cat/a.html</loc><lastmod>2024-05-06T07:08:09Z"
                       "</lastmod></url>\r\n" +
                       kFooter);
}

TEST_F(SitemapEngineTest, TheSettingsNewsAndVideosWithoutAPlanAsTheWindowRuns) {
  fs_.AddFile("/site/crear-sitemap.toml",
              "protocol = \"0.9\"\npriority = \"none\"\nlastmod = \"none\"\nnews = true\n"
              "news_publication = \"El Diari\"\nvideos = true\n");
  // Published now, by the clock the window's run reads.
  char now[32];
  const std::time_t clock = std::time(nullptr);
  std::strftime(now, sizeof now, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&clock));
  fs_.AddFile("/site/a.html", std::string("<html lang=ca><title>Avui</title>"
                                          "<meta name=description content=Vídeo>"
                                          "<meta property=article:published_time content=") +
                                  now + "><body><video src=v.mp4 poster=v.jpg></video>");
  const std::string url = std::string(kBase);
  EXPECT_EQ(Run(),
            "<?xml version='1.0' encoding='UTF-8'?>\r\n"
            "<!-- generator='https://crear-sitemap.example/'-->\r\n"
            "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9' "
            "xmlns:video='http://www.google.com/schemas/sitemap-video/1.1' "
            "xmlns:news='http://www.google.com/schemas/sitemap-news/0.9'>\r\n"
            "<url><loc>" +
                url + "/a.html</loc><video:video><video:thumbnail_loc>" + url +
                "/v.jpg</video:thumbnail_loc><video:title>Avui</video:title>"
                "<video:description>Vídeo</video:description><video:content_loc>" +
                url +
                "/v.mp4</video:content_loc></video:video><news:news>"
                "<news:publication><news:name>El Diari</news:name><news:language>ca"
                "</news:language></news:publication><news:publication_date>" +
                now +
                "</news:publication_date><news:title>Avui</news:title></news:news>"
                "</url>\r\n" +
                kFooter);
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
  EXPECT_EQ(op_.editor, engine_.sSitemap());

  // The walk's step ignored: the root's pages keep what their cluster settles, and no
  // more.
  fs_.FailNext(Call::kFiles, "/site/es");
  op_.answers = {Answer::kIgnore};
  EXPECT_EQ(Run(), header + png + "<url><loc>" + url + "/ca.html</loc><image:image><image:loc>" +
                       url + "/a.png</image:loc></image:image>" + link_es + link_ca + "</url>\r\n" +
                       kFooter);
  EXPECT_EQ(engine_.stats().hreflang_problems, 1u);  // es.html is not in the sitemap

  // With no protocol named, the one they need.
  fs_.AddFile("/site/crear-sitemap.toml", "alternates = true\n");
  EXPECT_NE(Run().find("xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'"), std::string::npos);

  // With the old protocol named, the failure prompt, and the pane as it was.
  fs_.AddFile("/site/crear-sitemap.toml", "protocol = \"0.84\"\nalternates = true\n");
  op_.editor = "earlier";
  op_.answers = {Answer::kAbort};
  engine_.CrearSiteMap();
  ASSERT_FALSE(op_.boxes.empty());
  EXPECT_NE(op_.boxes.back().text.find("alternates (xhtml:link): needs protocol \"0.9\""),
            std::string::npos)
      << op_.boxes.back().text;
  EXPECT_EQ(op_.editor, "earlier");
}

// The window finds a generated site's settings in its project's folder, as the command
// line does: the output folder holds none, its builds being made anew.
TEST_F(SitemapEngineTest, AGeneratedSitesSettingsAreFoundInItsProjectAsTheWindowRuns) {
  op_.directory = "/proj/public";
  fs_.AddFile("/proj/mkdocs.yml");
  fs_.AddFile("/proj/crear-sitemap.toml", "exclude = [\"drafts/\"]\n");
  fs_.AddFile("/proj/public/search/search_index.json");
  Add("/proj/public/a.html");
  Add("/proj/public/drafts/b.html");
  const std::string text = Run();
  EXPECT_NE(text.find("/a.html</loc>"), std::string::npos) << text;
  EXPECT_EQ(text.find("/drafts/b.html"), std::string::npos) << text;
}

}  // namespace
}  // namespace crear

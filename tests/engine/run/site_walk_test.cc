// Tests of engine/site_walk.{h,cc}, through the engine that runs it.
#include "engine/run/site_walk.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/engine_fixture.h"

namespace crear {
namespace {

using namespace engine_test;
using SiteWalkTest = SitemapEngineTest;
using SiteWalkFailureTest = WalkFailureTest;

TEST_F(SiteWalkTest, WalksDepthFirstInPreOrder) {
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

TEST_F(SiteWalkTest, RefusedFolderHidesEverythingBelowIt) {
  Add("/site/logs/a.html");
  Add("/site/logs/public/b.html");
  Add("/site/blogs/c.html");
  Add("/site/docs/d.html");
  EXPECT_EQ(Run(), kHeader + Line("/docs/d.html") + kFooter);
  for (const std::string& entry : fs_.log()) EXPECT_EQ(entry.find("logs"), std::string::npos);
}

TEST_F(SiteWalkTest, FolderWordsAreLookedForBelowTheRootOnly) {
  for (const char* root : {"/srv/templates-site", "/home/me/blogsite", "/temp/site"}) {
    SCOPED_TRACE(root);
    op_.directory = root;
    fs_.AddFile(std::string(root) + "/a.html", "", kDate);
    fs_.AddFile(std::string(root) + "/docs/b.html", "", kDate);
    fs_.AddFile(std::string(root) + "/docs/logs/c.html", "", kDate);
    EXPECT_EQ(Run(), kHeader + Line("/a.html") + Line("/docs/b.html") + kFooter);
  }
}

TEST_F(SiteWalkTest, DeepTreeDoesNotExhaustTheStack) {
  std::string path = "/site";
  for (int i = 0; i < 5000; ++i) path += "/d";
  Add(path + "/deep.html");
  Run();
  // Reached and judged: its URL is too long to list.
  EXPECT_EQ(engine_.stats().refused_by[static_cast<std::size_t>(Refusal::kLongUrl)], 1u);
  EXPECT_EQ(engine_.stats().items_refused, 1u);
}

TEST_F(SiteWalkFailureTest, SkipPolicyLeavesOutWhatFailedAndWalksOn) {
  RecordingObserver observer;
  SitemapEngine engine(op_, fs_.Factory(),
                       {.plan = PlanOf({}, 1, FailurePolicy::kSkipItems), .observer = &observer});
  Add("/site/c/four.html");
  Add("/site/c/d/five.html");
  fs_.FailNext(Call::kDate, "/site/c/four.html", 1, {EIO, "FileSystem", "bad date: four"});
  fs_.FailNext(Call::kSubFolders, "/site/c/d", 1, {EACCES, "FileSystem", "no entry: d"});
  const RunOutcome outcome = engine.CrearSiteMap();
  EXPECT_EQ(engine.sSitemap(),
            kHeader + Line("/root.html") + Line("/a/one.html") + Line("/c/three.html") + kFooter);
  EXPECT_EQ(observer.skipped, (std::vector<std::string>{"injected failure: /site/b",
                                                        "bad date: four", "no entry: d"}));
  EXPECT_EQ(engine.stats().skipped, 3u);
  EXPECT_EQ(outcome.ending, RunOutcome::Ending::kCompleted);
  EXPECT_EQ(outcome.ignored_failures, 0);
  EXPECT_EQ(op_.prompts(), 0);
}

TEST_F(SiteWalkTest, OpensOnlySmallPagesNeverSpecialFilesOrLargePages) {
  fs_.AddSpecial("/site/pipe.html");
  fs_.AddFile("/site/big.html", std::string(256, ' '), kDate);
  fs_.AddFile("/site/small.html", "<p>hi</p>", kDate);
  EXPECT_EQ(Run(), kHeader + Line("/big.html") + Line("/small.html") + kFooter);
  EXPECT_EQ(
      fs_.log(),
      (std::vector<std::string>{"open /site/crear-sitemap.toml",  // the site's settings, if any
                                "open /site/small.html", "read /site/small.html"}));
}

}  // namespace
}  // namespace crear

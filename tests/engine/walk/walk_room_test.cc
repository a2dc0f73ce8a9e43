// Tests of engine/walk_room.{h,cc}: what the walk gets of each folder, read ahead on a pool
// of threads or by the walk itself, driven here by the in-memory file system.
#include "engine/walk/walk_room.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "engine/run/sitemap_engine.h"
#include "engine/walk/file_reads.h"
#include "engine/walk/url_entry.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"

namespace crear {
namespace {

using Call = MemoryFileSystem::Call;

constexpr char kBase[] = "http://www.example.cat";
constexpr unsigned kJobs[] = {1, 2, 8};

std::string Page(const std::string& head) {
  return "<html><head><title>t</title>" + head + "</head><body>" + std::string(300, 'x') +
         "</body></html>";
}

// A tree of 3 x 4 folders, pages with and without the rules' tags.
MemoryFileSystem Tree() {
  MemoryFileSystem fs;
  fs.AllowConcurrentReads(true);
  for (const char* a : {"a", "b", "c"}) {
    for (const char* b : {"1", "2", "3", "4"}) {
      const std::string folder = std::string("/site/") + a + "/" + b;
      fs.AddFile(folder + "/plain.html", Page(""));
      fs.AddFile(folder + "/hidden.html", Page("<meta name=robots content=noindex>"));
      fs.AddFile(folder + "/copy.html", Page("<link rel=canonical href=/elsewhere.html>"));
      fs.AddFile(folder + "/logo.png");
    }
  }
  return fs;
}

struct Outcome {
  RunOutcome outcome;
  std::string text;
  int prompts;
};

Outcome RunWith(MemoryFileSystem& fs, unsigned jobs, std::deque<MessageAnswer> answers = {}) {
  ScriptedOperator op;
  op.server = kBase;
  op.directory = "/site";
  op.answers = std::move(answers);
  SitemapEngine engine(op, fs.Factory(), {.plan = PlanOf(AllPageRules(), jobs)});
  const RunOutcome outcome = engine.CrearSiteMap();
  return {outcome, engine.sSitemap(), op.prompts()};
}

TEST(WalkRoomTest, EveryJobCountGivesTheWalksOwnText) {
  MemoryFileSystem fs = Tree();
  const Outcome alone = RunWith(fs, 1);
  ASSERT_NE(alone.text.find("/a/1/plain.html</loc>"), std::string::npos) << alone.text;
  EXPECT_EQ(alone.text.find("hidden.html"), std::string::npos);
  EXPECT_EQ(alone.text.find("copy.html"), std::string::npos);
  for (unsigned jobs : kJobs) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(RunWith(fs, jobs).text, alone.text);
  }
}

TEST(WalkRoomTest, AFailedListingIsMetWhereTheWalkAloneMeetsIt) {
  for (const MessageAnswer answer :
       {MessageAnswer::kRetry, MessageAnswer::kIgnore, MessageAnswer::kAbort}) {
    SCOPED_TRACE(static_cast<int>(answer));
    MemoryFileSystem fs = Tree();
    fs.FailNext(Call::kFiles, "/site/b/2");
    const Outcome alone = RunWith(fs, 1, {answer});
    for (unsigned jobs : kJobs) {
      SCOPED_TRACE(jobs);
      fs.FailNext(Call::kFiles, "/site/b/2");
      const Outcome run = RunWith(fs, jobs, {answer});
      EXPECT_EQ(run.text, alone.text);
      EXPECT_EQ(run.prompts, alone.prompts);
      EXPECT_EQ(run.outcome.ending, alone.outcome.ending);
    }
  }
}

TEST(WalkRoomTest, PagesComeWithTheirHeadsReadAheadAndWithoutThreadsNothingIsRead) {
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    MemoryFileSystem fs = Tree();
    const RunPlan plan = PlanOf(AllPageRules());
    RunState state;
    state.plan = &plan;
    FileReads reads = FileReadsOf(state);
    reads.entry = nullptr;  // the heads alone: the walk builds every entry
    Workers workers(jobs);
    WalkRoom room(fs, workers, jobs, std::move(reads));
    std::vector<std::shared_ptr<Folder>> top;
    for (auto& folder : fs.GetFolder("/site/a")->SubFolders()) top.push_back(std::move(folder));
    WalkRoom::Tickets tickets = room.Ahead(top);
    EXPECT_EQ(tickets.size(), jobs == 1 ? 0u : top.size());
    WalkRoom::Tickets below;
    const FolderContent content =
        room.Take(*top[0], tickets.empty() ? nullptr : tickets[0].get(), &below);
    ASSERT_EQ(content.files.size(), 4u);  // copy, hidden, logo, plain
    EXPECT_EQ(content.files[1]->Path(), "/site/a/1/hidden.html");
    if (jobs == 1) {
      for (const auto& ahead : content.ahead) EXPECT_FALSE(ahead.has_value());
      EXPECT_TRUE(fs.log().empty());
    } else {
      ASSERT_TRUE(content.ahead[1] && content.ahead[1]->head);
      EXPECT_TRUE(content.ahead[1]->head->noindex);
      EXPECT_FALSE(content.ahead[2].has_value());  // a picture is not read
    }
    for (std::size_t i = 1; i < tickets.size(); ++i) room.Drop(tickets[i].get());
  }
}

// An entry that cannot be built where its folder is listed (a date no sitemap can write)
// is built again by the walk, which meets the failure at that item's own step: the same
// prompts, and the same text after each answer, at every thread count.
TEST(WalkRoomTest, AnEntryThatFailsOnThePoolFailsAtItsOwnStep) {
  MemoryFileSystem fs = Tree();
  fs.AddFile("/site/b/2/past.html", Page(""), DateTime{0, 12, 31, 0, 0, 0});
  for (const MessageAnswer answer : {MessageAnswer::kIgnore, MessageAnswer::kRetry}) {
    SCOPED_TRACE(static_cast<int>(answer));
    const Outcome sequential = RunWith(fs, 1, {answer, MessageAnswer::kIgnore});
    EXPECT_EQ(sequential.prompts, answer == MessageAnswer::kRetry ? 2 : 1);
    EXPECT_NE(sequential.text.find("/a/1/plain.html"), std::string::npos);
    for (const unsigned jobs : kJobs) {
      const Outcome parallel = RunWith(fs, jobs, {answer, MessageAnswer::kIgnore});
      EXPECT_EQ(parallel.text, sequential.text) << jobs << " jobs";
      EXPECT_EQ(parallel.prompts, sequential.prompts) << jobs << " jobs";
      EXPECT_EQ(parallel.outcome.ignored_failures, sequential.outcome.ignored_failures);
    }
  }
}

// A folder of more files than a part holds is read ahead in parts, each as a folder of its
// own: the same text, prompts and answers as the walk alone, whichever part an entry that
// fails on the pool lies in, whatever the answer (the parts not taken are dropped, and the
// run ends).
TEST(WalkRoomTest, AFolderOfManyPartsGivesTheWalksOwnTextAndFailures) {
  constexpr std::size_t kFiles = 3 * WalkRoom::kPartFiles + 7;
  // Neither is a multiple of 5, whose pages are noindex and never dated.
  for (const std::size_t failing : {std::size_t{3}, WalkRoom::kPartFiles + 4, kFiles - 2}) {
    MemoryFileSystem fs = Tree();
    for (std::size_t i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/site/big/p%03zu.html", i);
      const DateTime date =
          i == failing ? DateTime{0, 12, 31, 0, 0, 0} : DateTime{2026, 5, 1, 0, 0, 0};
      fs.AddFile(name, Page(i % 5 == 0 ? "<meta name=robots content=noindex>" : ""), date);
    }
    fs.AddFile("/site/big/sub/last.html", Page(""));
    for (const MessageAnswer answer : {MessageAnswer::kIgnore, MessageAnswer::kAbort}) {
      SCOPED_TRACE(testing::Message() << failing << " " << static_cast<int>(answer));
      const Outcome alone = RunWith(fs, 1, {answer});
      EXPECT_EQ(alone.prompts, 1);
      EXPECT_NE(alone.text.find("/big/p001.html"), std::string::npos);
      EXPECT_EQ(alone.text.find("/big/p000.html"), std::string::npos);  // noindex
      // The failure ends the walk there, mid-folder: the parts after it are never taken.
      char last[32];
      std::snprintf(last, sizeof last, "/big/p%03zu.html", failing - 2);
      EXPECT_NE(alone.text.find(last), std::string::npos);
      EXPECT_EQ(alone.text.find("/big/sub/last.html"), std::string::npos);
      for (const unsigned jobs : kJobs) {
        const Outcome run = RunWith(fs, jobs, {answer});
        EXPECT_EQ(run.text, alone.text) << jobs << " jobs";
        EXPECT_EQ(run.prompts, alone.prompts) << jobs << " jobs";
        EXPECT_EQ(run.outcome.ending, alone.outcome.ending) << jobs << " jobs";
      }
    }
  }
}

}  // namespace
}  // namespace crear

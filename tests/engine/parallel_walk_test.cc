// Covers engine/walk/walk_room.cc and engine/run/sitemap_engine.cc's walk on the real disk
// (platform/real_file_system.cc): the walk with folders listed, and pages read, ahead on a
// pool of threads gives the text of the walk without it, on every tree, and meets every
// failure at the same step.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/run/sitemap_engine.h"
#include "platform/real_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

constexpr char kBase[] = "http://www.example.cat";
constexpr unsigned kJobs[] = {1, 2, 16};

// A tree of `items` files and folders from `seed`: pages with and without heads, stubs,
// refused folders, names that need escaping, nesting at random.
void MakeTree(const TempDir& dir, const std::string& root, int items, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* names[] = {"a b", "caf\xC3\xA9", "100%", "q?x", "&amp", "logs", "temp", "x"};
  const char* contents[] = {
      "",
      "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=index.html\"></HTML>",
      "<!DOCTYPE html><head><meta name=robots content=noindex></head><body>x</body>",
      "<!DOCTYPE html><head><link rel=canonical href=\"/elsewhere.html\"></head>",
      "<head><meta http-equiv=refresh content=\"0;url=/\"></head>",
      "<p>plain</p>",
  };
  const char* extensions[] = {".html", ".htm", ".pdf", ".css", ".txt"};
  std::vector<std::string> folders = {root};
  for (int i = 0; i < items; ++i) {
    const std::string& folder =
        folders[static_cast<std::size_t>(pick(static_cast<int>(folders.size())))];
    std::string name = names[pick(8)];
    name += std::to_string(i);
    if (pick(5) == 0) {
      std::filesystem::create_directories(dir / (folder + "/" + name));
      folders.push_back(folder + "/" + name);
    } else {
      dir.Write(folder + "/" + name + extensions[pick(5)], contents[pick(6)]);
    }
  }
}

struct Result {
  std::string text;
  RunOutcome outcome;
  int prompts = 0;
  std::vector<std::string> events;  // what the observer heard, in order
};

// Writes down every report of a run, with the counts after each item.
class EventLog final : public RunObserver {
 public:
  std::vector<std::string> events;
  void OnProgress(const RunStats& stats) override {
    events.push_back("progress " + std::to_string(stats.items) + " " +
                     std::to_string(stats.entries) + " " + std::to_string(stats.items_refused) +
                     " " + std::to_string(stats.pages));
  }
  void OnLongUrl(const std::string& path, std::size_t length) override {
    events.push_back("long " + path + " " + std::to_string(length));
  }
  void OnRefused(const std::string& web_path, Refusal rule) override {
    events.push_back("refused " + web_path + " " + std::to_string(static_cast<int>(rule)));
  }
  void OnEntry(const EntryFacts& facts, const std::string& web_path) override {
    events.push_back("entry " + web_path + " " + facts.url + " " + facts.lastmod + " " +
                     facts.title.value_or("-"));
  }
  void OnFutureDate(const std::string& path) override { events.push_back("future " + path); }
  void OnLinkProblem(const LinkProblem& problem) override {
    events.push_back("link " + problem.text);
  }
};

Result Walk(const std::string& root, unsigned jobs, SiteSettings settings = {},
            std::vector<MessageAnswer> answers = {}, std::function<void()> at_prompt = {},
            bool titles = false) {
  // Answers the failure prompt from `answers`, after `at_prompt` has run.
  class Operator final : public crear::Operator {
   public:
    std::string server, directory, editor;
    std::vector<MessageAnswer> answers;
    std::function<void()> at_prompt;
    int prompts = 0;
    std::string ServerText() override { return server; }
    std::string DirectoryText() override { return directory; }
    void SetEditorText(const std::string& text) override { editor = text; }
    MessageAnswer ShowMessage(const std::string&, MessageIcon, MessageButtons buttons) override {
      if (buttons != MessageButtons::kAbortRetryIgnore) return MessageAnswer::kOk;
      if (at_prompt) at_prompt();
      const std::size_t at = static_cast<std::size_t>(prompts++);
      return at < answers.size() ? answers[at] : MessageAnswer::kAbort;
    }
    void ResetMousePointer() override {}
  } op;
  op.server = kBase;
  op.directory = root;
  op.answers = std::move(answers);
  op.at_prompt = std::move(at_prompt);
  EventLog log;
  RunPlan plan = PlanOf(std::move(settings), jobs);
  plan.titles = titles;
  SitemapEngine engine(op, RealFileSystemFactory(), {.plan = std::move(plan), .observer = &log});
  Result result;
  result.outcome = engine.CrearSiteMap();
  result.text = engine.sSitemap();
  result.prompts = op.prompts;
  result.events = std::move(log.events);
  return result;
}

TEST(ParallelWalkTest, EveryTreeGivesTheSequentialText) {
  // The pages' alternates and images too, found ahead by the pool: clusters across
  // folders (one of them broken), and images there and not.
  SiteSettings links = AllPageRules();
  links.protocol = Protocol::k09;
  links.alternates = true;
  links.images = true;
  for (unsigned seed : {1u, 2u, 3u}) {
    TempDir dir;
    MakeTree(dir, "site", 1500, seed);
    for (const char* lang : {"ca", "es", "en"}) {
      const std::string others =
          std::string(lang) == "en" ? "" : "<link rel=alternate hreflang=en href=/en/p.html>";
      dir.Write("site/" + std::string(lang) + "/p.html",
                "<html lang=" + std::string(lang) +
                    "><link rel=alternate hreflang=ca href=/ca/p.html>"
                    "<link rel=alternate hreflang=es href=../es/p.html>" +
                    others +
                    "<body><img src=a.png srcset='a.png 1x, b.png 2x'><img src=/ca/p.html>");
    }
    dir.Write("site/ca/a.png", "");
    // A date past the run's clock, and a URL past the protocol's length: each reported.
    const std::string future = dir.Write("site/ca/future.html", "<title>Later</title>");
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, future.c_str(), times, 0), 0);
    std::string deep = "site/long";
    for (int i = 0; i < 9; ++i) deep += "/" + std::string(240, static_cast<char>('a' + i));
    dir.Write(deep + "/p.html", "<title>Deep</title>");
    for (const int mode : {0, 1, 2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) +
                   (mode == 1   ? " with the page rules"
                    : mode == 2 ? " with links"
                    : mode == 3 ? " with titles"
                                : ""));
      const SiteSettings settings = mode == 0 ? SiteSettings{} : mode == 2 ? links : AllPageRules();
      const bool titles = mode == 3;
      const Result sequential = Walk(dir / "site", 1, settings, {}, {}, titles);
      ASSERT_GT(sequential.text.size(), 10000u);
      const auto heard = [&sequential](const std::string& start) {
        return std::count_if(sequential.events.begin(), sequential.events.end(),
                             [&start](const std::string& e) { return e.starts_with(start); });
      };
      EXPECT_EQ(heard("future "), 1);
      EXPECT_EQ(heard("long "), 1);
      EXPECT_GT(heard("refused "), 100);
      if (mode == 3) {
        EXPECT_GT(heard("entry "), 100);
      }
      if (mode == 2) {
        EXPECT_NE(sequential.text.find("<xhtml:link"), std::string::npos);
        EXPECT_NE(sequential.text.find("<image:loc>"), std::string::npos);
      }
      for (unsigned jobs : kJobs) {
        const Result parallel = Walk(dir / "site", jobs, settings, {}, {}, titles);
        EXPECT_EQ(parallel.text, sequential.text) << jobs << " jobs";
        EXPECT_EQ(parallel.prompts, 0);
        EXPECT_TRUE(parallel.events == sequential.events) << jobs << " jobs";
      }
    }
  }
}

TEST(ParallelWalkTest, AFailedListingOrPageIsMetAtItsOwnStepAndRetryReadsAgain) {
  TempDir dir;
  MakeTree(dir, "site", 400, 7);
  dir.Write("site/m/locked/page.html", "<p>x</p>");
  dir.Write("site/m/after.html", "<p>x</p>");
  dir.Write("site/z/last.html", "<p>x</p>");
  // nobody must be able to reach it all, and to unlock what is locked at the prompt.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  const struct {
    const char* name;
    std::string locked;  // made unreadable before each run
    mode_t mode;         // its mode once unlocked
    bool rules;          // the page rules, which read the page
  } targets[] = {
      {"a folder", dir / "site/m/locked", 0755, false},
      {"a page", dir / "site/m/locked/page.html", 0644, true},
  };
  const struct {
    const char* name;
    MessageAnswer answer;
  } answers[] = {
      {"retry", MessageAnswer::kRetry},
      {"ignore", MessageAnswer::kIgnore},
      {"abort", MessageAnswer::kAbort},
  };
  for (const auto& target : targets) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(std::string(target.name) + ", " + answer.name);
      const int status = AsNobody([&] {
        std::vector<Result> results;
        for (unsigned jobs : kJobs) {
          chmod(target.locked.c_str(), 0);
          // Retry comes after the unlocking, so what is read again must be read for real.
          results.push_back(Walk(dir / "site", jobs, target.rules ? AllPageRules() : SiteSettings{},
                                 {answer.answer},
                                 [&] { chmod(target.locked.c_str(), target.mode); }));
        }
        for (const Result& result : results) {
          if (result.prompts != 1) return 1;
          if (result.text != results[0].text) return 2;
          if (result.outcome.ending != results[0].outcome.ending) return 3;
          if (result.outcome.ignored_failures != results[0].outcome.ignored_failures) return 4;
          if (result.events != results[0].events) return 7;
        }
        const bool listed = results[0].text.find("/m/locked/page.html") != std::string::npos;
        const bool last = results[0].text.find("/z/last.html") != std::string::npos;
        // Retry reads it again, for real; Ignore drops the rest of the walk; Abort stops.
        if (listed != (answer.answer == MessageAnswer::kRetry)) return 5;
        if (last != (answer.answer == MessageAnswer::kRetry)) return 6;
        return 0;
      });
      EXPECT_EQ(status, 0);
    }
  }
}

// Counts this process's open descriptors after every item.
class DescriptorCount final : public RunObserver {
 public:
  void OnProgress(const RunStats&) override {
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      ++open;
    }
    most = std::max(most, open);
  }
  std::size_t most = 0;
};

TEST(ParallelWalkTest, DescriptorsStayFewWhateverTheTreesBreadthUnderALowLimit) {
  // 5,000 pages in 250 folders, every one read by the page rules.
  TempDir site;
  for (int i = 0; i < 5000; ++i) {
    std::string page = "f";
    page.append(std::to_string(i % 250)).append("/p").append(std::to_string(i)).append(".html");
    site.Write(page, i % 7 == 0 ? "<meta name=robots content=noindex>" : "<p>x</p>");
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (unsigned jobs : kJobs) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    ScriptedOperator op;
    op.server = kBase;
    op.directory = site.path();
    DescriptorCount count;
    SitemapEngine engine(op, RealFileSystemFactory(),
                         {.plan = PlanOf(AllPageRules(), jobs), .observer = &count});
    DescriptorCount before;
    before.OnProgress({});
    EXPECT_EQ(engine.CrearSiteMap().ending, RunOutcome::Ending::kCompleted);
    EXPECT_EQ(op.prompts(), 0);
    EXPECT_EQ(engine.stats().entries, 5000u - 715u);
    // One descriptor a thread at most, and the walk's own.
    EXPECT_LE(count.most, before.most + jobs + 2);
  }
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace crear

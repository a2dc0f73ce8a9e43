// Tests of engine/site_history.{h,cc}: a site's dates from a git log, made by hand here.
#include "engine/history/site_history.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

// Makes the log that both tests read. Its paths start at the repository's root, so
// "site/edited.html" has to lose the prefix "site/" before it can match the page path
// "/edited.html".
GitLog Log(bool shallow) {
  GitLog log;
  log.prefix = "site/";
  log.changed_in_work_tree = {"site/edited.html", "other/x.html"};
  log.commits = {
      {3000, {"site/docs/new.html", "site/edited.html"}},
      {2000, {"site/docs/new.html", "site/docs/old.html", "site/gone.html", "elsewhere.html"}}};
  // Kept apart from the other commits because its date is in doubt once the clone is shallow.
  log.oldest = {1000,
                {"site/first.html", "site/docs/old.html", "site/left.html", "elsewhere.html"}};
  // gone.html and left.html were removed from the index since: what stands there is not theirs.
  log.tracked = {"elsewhere.html",     "other/x.html",     "site/docs/new.html",
                 "site/docs/old.html", "site/edited.html", "site/first.html"};
  log.cut_by_shallow = shallow;
  return log;
}

TEST(SiteHistoryTest, EachFileGetsItsNewestCommitOrItsOwnTime) {
  using Kind = SiteHistory::Kind;
  const SiteHistory history(Log(false));
  const struct {
    const char* path;
    Kind kind;
    std::time_t time;
  } cases[] = {
      {"/docs/new.html", Kind::kCommitted, 3000},
      {"/docs/old.html", Kind::kCommitted, 2000},
      {"/first.html", Kind::kCommitted, 1000},
      {"/edited.html", Kind::kWorkingCopy, 0},
      {"/untracked.html", Kind::kWorkingCopy, 0},
      {"/gone.html", Kind::kWorkingCopy, 0},
      {"/left.html", Kind::kWorkingCopy, 0},
      {"/elsewhere.html", Kind::kWorkingCopy, 0},  // outside the site's folder
  };
  for (const auto& c : cases) {
    const SiteHistory::Answer answer = history.File(c.path);
    EXPECT_EQ(answer.kind, c.kind) << c.path;
    // The zeros in the working copy rows are fillers, so the time is compared for committed files
    // alone.
    if (c.kind == Kind::kCommitted) {
      EXPECT_EQ(answer.time, c.time) << c.path;
    }
  }
  // Of the two dated files under docs, new.html at 3000 is later than old.html at 2000.
  EXPECT_EQ(history.Folder("/docs"), 3000);
  EXPECT_EQ(history.Folder("/none"), std::nullopt);
}

TEST(SiteHistoryTest, AShallowCloneCannotDateWhatItsOldestCommitBrought) {
  const SiteHistory history(Log(true));
  EXPECT_EQ(history.File("/first.html").kind, SiteHistory::Kind::kUnknown);
  // The commit at 2000 lists old.html too, so its date does not rest on the oldest commit.
  EXPECT_EQ(history.File("/docs/old.html").kind, SiteHistory::Kind::kCommitted);
  // Not in the index, so it is a working copy here as well, whatever the clone's depth.
  EXPECT_EQ(history.File("/left.html").kind, SiteHistory::Kind::kWorkingCopy);
  EXPECT_EQ(history.unknown(), 2u);
}

}  // namespace
}  // namespace crear

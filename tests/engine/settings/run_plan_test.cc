// Tests of engine/run_plan.{h,cc}: the plan made from the settings file and the caller's
// overrides, the command line's and the window's (none) alike.
#include "engine/settings/run_plan.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/threads.h"
#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

// Each case states every field it compares, so a setting that an override should have left alone
// is checked along with the one it changes.
TEST(RunPlanTest, TheFileFirstAndTheOverridesOverIt) {
  MemoryFileSystem fs;
  fs.AddFile("/site/crear-sitemap.toml",
             "protocol = \"0.9\"\nrobots = true\ncanonical = true\npriority = 0.8\n");
  // Shares no key with the site's file, which lets the last case show that a named file replaces
  // the site's and is not laid over it: robots and canonical fall back to false and the priority
  // to "0.5".
  fs.AddFile("/elsewhere.toml", "index_urls = true\n");
  const struct {
    const char* what;
    PlanOverrides overrides;
    Protocol protocol;
    bool robots, canonical, index_urls;
    // The priority is held as text: 0.8 in the file is expected as "0.8", and nullopt is what
    // "none" turns into.
    std::optional<std::string> priority;
  } cases[] = {
      {"the window: the file alone", {}, Protocol::k09, true, true, false, "0.8"},
      {"--no-robots",
       {.settings = {ChangeSetting("robots", "false")}},
       Protocol::k09,
       false,
       true,
       false,
       "0.8"},
      {"--protocol 0.84 --priority none",
       {.settings = {ChangeSetting("protocol", "0.84"), ChangeSetting("priority", "none")}},
       Protocol::k084,
       true,
       true,
       false,
       std::nullopt},
      {"--config /elsewhere.toml",
       {.config = "/elsewhere.toml"},
       Protocol::k084,
       false,
       false,
       true,
       "0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunPlan plan = MakeRunPlan(fs, "/site", c.overrides);
    EXPECT_EQ(plan.settings.protocol, c.protocol);
    EXPECT_EQ(plan.settings.robots, c.robots);
    EXPECT_EQ(plan.settings.canonical, c.canonical);
    EXPECT_EQ(plan.settings.index_urls, c.index_urls);
    EXPECT_EQ(plan.settings.priority, c.priority);
    // No case sets the jobs or the failure policy, so these two hold the defaults whatever the
    // settings say.
    EXPECT_EQ(plan.jobs, DefaultJobs());
    EXPECT_EQ(plan.failure_policy, FailurePolicy::kPrompt);
  }
}

TEST(RunPlanTest, JobsPolicyAndOutputsComeFromTheOverridesAndABadFileIsRefused) {
  MemoryFileSystem fs;
  // A folder without a settings file: the plan is still made, from the built-in values and the
  // overrides.
  fs.AddFolder("/site");
  PlanOverrides overrides;
  overrides.jobs = 1;
  overrides.failure_policy = FailurePolicy::kSkipItems;
  overrides.outputs.file = "/out/sitemap.xml";
  overrides.outputs.split = false;
  const RunPlan plan = MakeRunPlan(fs, "/site", overrides);
  EXPECT_EQ(plan.jobs, 1u);
  EXPECT_EQ(plan.failure_policy, FailurePolicy::kSkipItems);
  EXPECT_EQ(plan.outputs.file, "/out/sitemap.xml");
  EXPECT_FALSE(plan.outputs.split);
  EXPECT_TRUE(plan.Walk().follow_links == false);

  // An unknown key is enough to refuse the whole plan. From here on /site holds a bad file, so the
  // plan above has to be made first.
  fs.AddFile("/site/crear-sitemap.toml", "colour = \"blue\"\n");
  EXPECT_THROW(MakeRunPlan(fs, "/site", {}), Failure);
  // A file named by the caller must exist, unlike the site's own, whose absence is accepted. The
  // overrides name their own file here, so the bad one in /site is not what this case is about.
  EXPECT_THROW(MakeRunPlan(fs, "/site", {.config = "/missing.toml"}), Failure);
  // This plan is made without a file system or a site, from the overrides alone.
  EXPECT_EQ(
      DefaultRunPlan({.settings = {ChangeSetting("follow_links", "true")}}).Walk().follow_links,
      true);
}

TEST(RunPlanTest, AlternatesAndImagesNeedTheProtocolThatCarriesThem) {
  // The protocol is checked on the settings left after the overrides, not on the file alone: an
  // override can mend a file that would be refused, as "--protocol 0.9" does for /site, or spoil a
  // good one, as "--protocol 0.84" does for /new.
  MemoryFileSystem fs;
  fs.AddFile("/site/crear-sitemap.toml", "protocol = \"0.84\"\nalternates = true\n");
  fs.AddFile("/new/crear-sitemap.toml", "protocol = \"0.9\"\nimages = true\n");
  // Names no protocol, which is not the same as naming 0.84: the built-in 0.84 gives way to 0.9
  // here, while a written 0.84 is refused.
  fs.AddFile("/unnamed/crear-sitemap.toml", "images = true\n");
  const struct {
    const char* what;
    const char* site;
    PlanOverrides overrides;
    const char* refusal;  // the start of the failure's text; null: the plan is made
  } cases[] = {
      {"alternates in a 0.84 file", "/site", {}, "alternates (xhtml:link): needs protocol"},
      {"--protocol 0.9 mends it",
       "/site",
       {.settings = {ChangeSetting("protocol", "0.9")}},
       nullptr},
      {"--no-alternates too",
       "/site",
       {.settings = {ChangeSetting("alternates", "false")}},
       nullptr},
      {"images from a 0.9 file", "/new", {}, nullptr},
      {"--protocol 0.84 over it",
       "/new",
       {.settings = {ChangeSetting("protocol", "0.84")}},
       "images (image:image)"},
      {"no protocol named: the one they need", "/unnamed", {}, nullptr},
      {"--images with no protocol named",
       "/none",
       {.settings = {ChangeSetting("images", "true")}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refusal == nullptr) {
      EXPECT_NO_THROW(MakeRunPlan(fs, c.site, c.overrides));
      continue;
    }
    try {
      MakeRunPlan(fs, c.site, c.overrides);
      // Reached only if no Failure was thrown; without it a plan wrongly made would pass
      // unnoticed.
      ADD_FAILURE() << "not refused";
    } catch (const Failure& f) {
      // A result of 0 from rfind with position 0 means the description starts with the refusal, so
      // the rest of its wording is free to change.
      EXPECT_EQ(f.info().Description.rfind(c.refusal, 0), 0u) << f.info().Description;
    }
  }
}

TEST(RunPlanTest, WithNoProtocolNamedWhatNeedsTheNewOneTakesItAndSaysSo) {
  MemoryFileSystem fs;
  fs.AddFile("/site/crear-sitemap.toml", "images = true\n");
  const RunPlan raised = MakeRunPlan(fs, "/site", {});
  EXPECT_EQ(raised.settings.protocol, Protocol::k09);
  EXPECT_EQ(raised.protocol_note,
            "the sitemap uses protocol 0.9, which images (image:image) needs; name it (protocol "
            "= \"0.9\", or --protocol 0.9) to say so");
  // Named, it stays; asked for nothing new, 0.84 and no note.
  EXPECT_EQ(
      MakeRunPlan(fs, "/site", {.settings = {ChangeSetting("protocol", "0.9")}}).protocol_note, "");
  // /none was never added to the file system, so these are the built-in values untouched.
  const RunPlan plain = MakeRunPlan(fs, "/none", {});
  EXPECT_EQ(plain.settings.protocol, Protocol::k084);
  EXPECT_EQ(plain.protocol_note, "");
}

}  // namespace
}  // namespace crear

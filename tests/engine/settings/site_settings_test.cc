#include "engine/settings/site_settings.h"

#include <gtest/gtest.h>

#include <clocale>

#include "engine/settings/settings_file.h"
#include "platform/failure.h"

namespace crear {
namespace {

TEST(SiteSettingsTest, PriorityIsWrittenWithItsDecimals) {
  const struct {
    const char* toml;
    std::optional<std::string> written;
  } cases[] = {
      {"priority = 0.8", "0.8"},   {"priority = 1", "1.0"},   {"priority = 0", "0.0"},
      {"priority = 0.25", "0.25"}, {"priority = 0.5", "0.5"}, {"priority = \"none\"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadSiteSettings("/s.toml", c.toml).priority, c.written) << c.toml;
  EXPECT_EQ(ParsePriority("0.3"), std::optional<std::optional<std::string>>("0.3"));
  EXPECT_EQ(ParsePriority("none"),
            std::optional<std::optional<std::string>>(std::optional<std::string>()));
  for (const char* bad : {"1.5", "-0.1", "high", "", "0.5x", "nan"}) {
    EXPECT_EQ(ParsePriority(bad), std::nullopt) << bad;
  }
}

// The numeric locale of a desktop that writes decimals with a comma, as Qt sets it from the
// user's desktop, for as long as this lives.
class CommaLocale final {
 public:
  CommaLocale() {
    for (const char* name : {"ca_ES.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr &&
          std::string(std::localeconv()->decimal_point) == ",") {
        set_ = true;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, "C");
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool set() const { return set_; }

 private:
  bool set_ = false;
};

TEST(SiteSettingsTest, NumbersAreTheSameInALocaleThatWritesACommaForTheDecimalPoint) {
  const CommaLocale comma;
  if (!comma.set()) {
    GTEST_SKIP() << "this machine has no locale that writes a decimal comma (scripts/deps.sh "
                    "makes ca_ES.UTF-8)";
  }
  EXPECT_EQ(ReadSiteSettings("/s.toml", "priority = 0.8").priority, "0.8");
  EXPECT_EQ(ReadSiteSettings("/s.toml", "priority = 1.0").priority, "1.0");
  EXPECT_EQ(ParsePriority("0.3"), std::optional<std::optional<std::string>>("0.3"));
  EXPECT_EQ(ParsePriority("0,3"), std::nullopt);
  EXPECT_EQ(PriorityText(0.25), "0.25");
}

TEST(SiteSettingsTest, RulesGiveAPriorityAndAChangeFrequencyByPartOfTheSite) {
  const SiteSettings settings = ReadSiteSettings("/s.toml", R"(
protocol = "0.9"
priority = 0.5
[[rules]]
match = "blog/**"
priority = 0.8
changefreq = "weekly"
[[rules]]
match = "blog/archive/**"
priority = 0.3
[[rules]]
match = "*.pdf"
priority = "none"
changefreq = "never"
)");
  ASSERT_EQ(settings.rules.size(), 3u);
  const struct {
    const char* path;
    std::optional<std::string> priority, changefreq;
  } cases[] = {
      {"/index.html", "0.5", std::nullopt},  // the global priority where no rule gives one
      {"/blog/a.html", "0.8", "weekly"},
      {"/blog/archive/old.html", "0.3", "weekly"},  // a later rule keeps the earlier changefreq
      {"/blog/archive/x.pdf", std::nullopt, "never"},
  };
  for (const auto& c : cases) {
    const EntryValues values = settings.ValuesFor(c.path, false);
    EXPECT_EQ(values.priority, c.priority) << c.path;
    EXPECT_EQ(values.changefreq, c.changefreq) << c.path;
  }
  EXPECT_NO_THROW(CheckSettingsFitTheProtocol(settings));
  SiteSettings old = settings;
  old.protocol = Protocol::k084;
  try {
    CheckSettingsFitTheProtocol(old);
    ADD_FAILURE() << "not refused";
  } catch (const Failure& f) {
    EXPECT_EQ(f.info().Description.rfind("/s.toml:4: changefreq: needs protocol \"0.9\"", 0), 0u)
        << f.info().Description;
  }

  const struct {
    const char* toml;
    const char* description;
  } bad[] = {
      {"[[rules]]\npriority = 0.5", "/s.toml:1: rules: a rule needs its match pattern"},
      {"[[rules]]\nmatch = \"a[\"", "/s.toml:2: rules.match: 'a[' is an unclosed \"[\""},
      {"[[rules]]\nmatch = \"*\"\npriority = 2", "/s.toml:3: rules.priority: must be from"},
      {"[[rules]]\nmatch = \"*\"\nchangefreq = \"often\"", "/s.toml:3: rules.changefreq: must be"},
      {"[[rules]]\nmatch = \"*\"\ncolour = 1", "/s.toml:3: rules.colour: is not a setting"},
      {"rules = 1", "/s.toml:1: rules: must be [[rules]] tables"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.toml);
    try {
      ReadSiteSettings("/s.toml", c.toml);
      ADD_FAILURE() << "not refused";
    } catch (const Failure& f) {
      EXPECT_EQ(f.info().Description.rfind(c.description, 0), 0u) << f.info().Description;
    }
  }
}

// A rule's pattern takes what the same pattern in exclude leaves out: a folder named by it,
// and everything below.
TEST(SiteSettingsTest, ARulesPatternNamingAFolderGivesEverythingBelowIt) {
  const struct {
    const char* match;
    const char* path;
    bool folder;
    bool ruled;
  } cases[] = {
      {"blog/", "/blog/a.html", false, true},
      {"blog", "/blog/a.html", false, true},
      {"blog", "/x/blog/deep/a.html", false, true},
      {"/blog", "/x/blog/a.html", false, false},
      {"blog/", "/blog", true, true},
      {"blog/", "/blog", false, false},
      {"blog/**", "/blog/a.html", false, true},
      {"*.pdf", "/docs/a.html", false, false},
      {"docs/*.pdf", "/docs/a.pdf", false, true},
      {"blog", "/blogs/a.html", false, false},
  };
  for (const auto& c : cases) {
    SiteSettings settings;
    std::string problem;
    settings.rules.push_back(
        EntryRule{*Glob::Parse(c.match, &problem), std::optional<std::string>("0.9"), {}, ""});
    EXPECT_EQ(settings.ValuesFor(c.path, c.folder).priority, c.ruled ? "0.9" : "0.5")
        << c.match << " on " << c.path;
  }
}

}  // namespace
}  // namespace crear

#include "engine/site_settings.h"

#include <gtest/gtest.h>

#include <clocale>

#include "engine/setting_rows.h"
#include "platform/failure.h"

namespace crear {
namespace {

TEST(SiteSettingsTest, ReadsEveryKey) {
  const SiteSettings settings = ReadSiteSettings("/site/crear-sitemap.toml", R"(
protocol = "0.9"
priority = "none"
lastmod = "none"
extensions = ["html", "PDF"]
folder_words = ["private"]
excluded_names = ["/secret.html"]
exclude = ["drafts/**", "*.bak.html"]
follow_links = true
alternates = true
images = true
image_hosts = ["cdn.example.com"]
image_entries = false
)");
  EXPECT_EQ(settings.protocol, Protocol::k09);
  EXPECT_EQ(settings.priority, std::nullopt);
  EXPECT_EQ(settings.lastmod, LastmodSource::kNone);
  EXPECT_EQ(settings.lists.extensions, (std::vector<std::string>{"html", "PDF"}));
  EXPECT_EQ(settings.lists.folder_words, std::vector<std::string>{"private"});
  EXPECT_EQ(settings.lists.excluded_names, std::vector<std::string>{"/secret.html"});
  ASSERT_EQ(settings.exclude.size(), 2u);
  EXPECT_TRUE(settings.follow_links);
  EXPECT_TRUE(settings.alternates);
  EXPECT_TRUE(settings.images);
  EXPECT_EQ(settings.image_hosts, std::vector<std::string>{"cdn.example.com"});
  EXPECT_FALSE(settings.image_entries);
  EXPECT_TRUE(settings.ReadsPages());
  EXPECT_EQ(NamespaceOf(settings.protocol), "http://www.sitemaps.org/schemas/sitemap/0.9");
}

TEST(SiteSettingsTest, AnEmptyFileKeepsTheBuiltInValues) {
  const SiteSettings settings = ReadSiteSettings("/s.toml", "# nothing to change\n");
  EXPECT_EQ(settings.protocol, Protocol::k084);
  EXPECT_EQ(settings.priority, "0.5");
  EXPECT_EQ(settings.lastmod, LastmodSource::kMtime);
  EXPECT_EQ(settings.lists.extensions, FilterLists::BuiltIn().extensions);
  EXPECT_TRUE(settings.exclude.empty());
  EXPECT_FALSE(settings.follow_links);
}

// At least one decimal is written, so 1 becomes "1.0", while 0.25 keeps both of its own.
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
  // The outer optional is empty when the text is refused, the inner one when the text is "none",
  // which is a valid answer.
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
  // setlocale returns null for a locale the machine lacks. The decimal point is checked too, since
  // the name alone does not prove a comma.
  CommaLocale() {
    for (const char* name : {"ca_ES.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr &&
          std::string(std::localeconv()->decimal_point) == ",") {
        set_ = true;
        return;
      }
    }
    // A name may have been set and then turned down for its decimal point, so the locale goes back
    // to C.
    std::setlocale(LC_NUMERIC, "C");
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  bool set() const { return set_; }

 private:
  bool set_ = false;
};

TEST(SiteSettingsTest, NumbersAreTheSameInALocaleThatWritesACommaForTheDecimalPoint) {
  // A named object lives to the end of the test, which keeps the comma locale in force for the
  // reads below.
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

TEST(SiteSettingsTest, ExtensionsMayBeWrittenWithTheirDot) {
  EXPECT_EQ(ReadSiteSettings("/s.toml", "extensions = [\".html\", \"pdf\"]").lists.extensions,
            (std::vector<std::string>{"html", "pdf"}));
  EXPECT_EQ(
      ReadSiteSettings("/s.toml", "index_names = [\"index.htm\", \"index.html\"]").index_names,
      (std::vector<std::string>{"index.htm", "index.html"}));
}

TEST(SiteSettingsTest, RefusesABadFileWithItsPathLineAndKey) {
  const struct {
    const char* toml;
    const char* description;
  } cases[] = {
      {"\n\ncolour = \"blue\"", "/s.toml:3: colour: is not a setting"},
      {"protocol = \"1.0\"", "/s.toml:1: protocol: must be \"0.84\" or \"0.9\""},
      {"protocol = 0.9", "/s.toml:1: protocol: must be \"0.84\" or \"0.9\""},
      {"priority = 1.5", "/s.toml:1: priority: must be from 0.0 to 1.0"},
      {"priority = \"high\"", "/s.toml:1: priority: must be a number from 0.0 to 1.0, or \"none\""},
      {"lastmod = \"ctime\"", "/s.toml:1: lastmod: must be \"mtime\", \"git\" or \"none\""},
      {"extensions = \"html\"", "/s.toml:1: extensions: must be a list of texts"},
      {"extensions = [\"html\", 3]", "/s.toml:1: extensions: must be a list of texts"},
      {"folder_words = [\"\"]", "/s.toml:1: folder_words: holds an empty text"},
      {"exclude = [\"a[b\"]", "/s.toml:1: exclude: 'a[b' is an unclosed \"[\""},
      {"follow_links = \"yes\"", "/s.toml:1: follow_links: must be true or false"},
      {"robots = 1", "/s.toml:1: robots: must be true or false"},
      {"canonical = \"true\"", "/s.toml:1: canonical: must be true or false"},
      {"index_urls = []", "/s.toml:1: index_urls: must be true or false"},
      {"redirects = \"all\"", "/s.toml:1: redirects: must be \"built-in\" or \"any\""},
      {"redirects = true", "/s.toml:1: redirects: must be \"built-in\" or \"any\""},
      {"extensions = [\".\"]", "/s.toml:1: extensions: holds a bare \".\""},
      {"index_names = [\"a/index.html\"]",
       "/s.toml:1: index_names: 'a/index.html' is not a file name"},
      {"alternates = \"yes\"", "/s.toml:1: alternates: must be true or false"},
      {"image_hosts = [\"https://cdn.example.com/\"]",
       "/s.toml:1: image_hosts: 'https://cdn.example.com/' is not a host name"},
      {"image_entries = 0", "/s.toml:1: image_entries: must be true or false"},
      {"protocol = ", "/s.toml:1: "},  // TOML's own words follow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    try {
      ReadSiteSettings("/s.toml", c.toml);
      ADD_FAILURE() << "not refused";
    } catch (const Failure& f) {
      EXPECT_EQ(f.info().Number, EINVAL);
      EXPECT_EQ(f.info().Description.rfind(c.description, 0), 0u) << f.info().Description;
    }
  }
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

TEST(SiteSettingsTest, TheTemplateNamesEveryKeyAndReadsBackAsTheBuiltInValues) {
  const std::string text = DefaultSettingsText();
  for (const SettingRow& row : SettingRows()) {
    const std::string key(row.key);
    const auto has = [&text](const std::string& line) { return text.find(line) != text.npos; };
    EXPECT_TRUE(has("\n" + key + " = ") || has("\n# " + key + " = ") ||
                has("\n# [[" + key + "]]\n"))
        << key;
  }
  const SiteSettings read = ReadSiteSettings("/t.toml", text), defaults;
  for (const SettingRow& row : SettingRows()) {
    const std::optional<SettingValue> a = row.get(read), b = row.get(defaults);
    ASSERT_EQ(a.has_value(), b.has_value()) << row.key;
    if (!a) continue;
    ASSERT_EQ(a->index(), b->index()) << row.key;
    std::visit(
        [&](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, std::vector<EntryRule>>) {
            EXPECT_EQ(value.size(), std::get<Value>(*b).size()) << row.key;
          } else {
            EXPECT_EQ(value, std::get<Value>(*b)) << row.key;
          }
        },
        *a);
  }
}

}  // namespace
}  // namespace crear

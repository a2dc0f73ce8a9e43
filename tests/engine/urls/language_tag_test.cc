/*
 * Checks whether language tags are well formed and which code news search gets for them, with
 * nullopt where there is none.
 */
#include "engine/urls/language_tag.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(LanguageTagTest, WellFormedTags) {
  for (const char* good :
       {"ca", "es-ES", "zh-Hant", "zh-Hant-TW", "es-419", "x-default", "EN-gb", "sl-rozaj-biske",
        "de-CH-1901", "en-a-bbb-x-a-ccc", "zh-yue-HK", "x-whatever"}) {
    EXPECT_TRUE(IsLanguageTag(good)) << good;
  }
  // Refused forms include "_" as separator, empty subtags, a single letter with nothing after it,
  // and a subtag of ten characters, over the limit of eight.
  for (const char* bad : {"", "english", "en_GB", "e", "en-", "-en", "en--GB", "x", "x-", "en-a",
                          "en-x-toolongtag", "123", "de-CH-19", "ca es"}) {
    EXPECT_FALSE(IsLanguageTag(bad)) << bad;
  }
}

// For Chinese the script outranks the region: "zh-Hant-CN" gives "zh-tw" despite its CN.
TEST(LanguageTagTest, LanguagesAsNewsSearchTakesThem) {
  const struct {
    const char* tag;
    std::optional<std::string> code;
  } cases[] = {
      {"ca", "ca"},
      {"ca-ES", "ca"},
      {"EN-gb", "en"},
      {" es ", "es"},
      {"ast", "ast"},
      {"zh", "zh-cn"},
      {"zh-Hans", "zh-cn"},
      {"zh-CN", "zh-cn"},
      {"zh-Hant", "zh-tw"},
      {"zh-TW", "zh-tw"},
      {"zh-HK", "zh-tw"},
      {"zh-Hant-CN", "zh-tw"},
      {"", std::nullopt},
      {"x-default", std::nullopt},
      {"en_GB", std::nullopt},
      {"català", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NewsLanguage(c.tag), c.code) << c.tag;
}

}  // namespace
}  // namespace crear

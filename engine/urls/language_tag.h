// Language tags, as pages (hreflang, html lang) and settings (news_language) write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crear {

// Whether `tag` is a well-formed BCP 47 language tag ("ca", "es-ES", "zh-Hant", "es-419",
// "x-default"), case ignored, whose language has two or three letters, as every registered
// one has.
bool IsLanguageTag(std::string_view tag);

// Whether a folder's `name` is a language's, as multilingual sites name their top-level
// folders: two letters, with a region ("pt-br", "es-419") or a script ("zh-hant") where
// given; case ignored.
bool IsLanguageFolderName(std::string_view name);

// The language news search takes for the BCP 47 `tag`: its primary language, two or three
// letters in lower case, but Chinese as "zh-cn" or, in Traditional script or of TW, HK or
// MO, "zh-tw"; none for what is no language tag.
std::optional<std::string> NewsLanguage(std::string_view tag);

}  // namespace crear

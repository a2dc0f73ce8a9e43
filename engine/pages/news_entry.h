// News search's extension of an entry: a page that its head says was published within the
// last two days gets a news:news element, naming the publication, the article's language,
// date and title.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pages/page_head.h"
#include "engine/settings/site_settings.h"

namespace crear {

inline constexpr char kNewsNamespace[] = "http://www.google.com/schemas/sitemap-news/0.9";
// News search takes articles of the last two days only, and a file of 1,000 of them at most.
inline constexpr std::time_t kNewsAge = 2 * 24 * 60 * 60;
inline constexpr std::uint64_t kMaxNewsEntries = 1000;

// Why a page did not get its news:news, for --explain.
enum class NotNews {
  kNone,        // it did
  kNoDate,      // its head gives no article:published_time that reads as a date
  kOld,         // published more than two days before the run: a plain entry, as it should be
  kFuture,      // published past the run's clock
  kNoTitle,     // no og:title nor title
  kNoLanguage,  // no html lang nor news_language
};

// The news:news element of a page with `head`, for a run whose clock reads `now`
// (UTC seconds), under `settings` (news on, news_publication set); none, and why in
// `why`, where the page is no news of the run's day. Never fails.
std::optional<std::string> NewsElement(const SiteSettings& settings, const PageHead& head,
                                       std::time_t now, NotNews* why);

}  // namespace crear

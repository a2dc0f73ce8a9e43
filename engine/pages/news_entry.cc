/*
 * Builds a page's news markup as one string, or gives the reason it has none. The checks run in a
 * fixed order, date, age, title, then language, and the first to fail decides the reason reported.
 * Text from the page's title and the settings' publication name is escaped on the way in.
 */
#include "engine/pages/news_entry.h"

#include "engine/pages/page_links.h"
#include "engine/protocol/w3c_date.h"
#include "engine/protocol/xml_escape.h"
#include "engine/urls/language_tag.h"
#include "platform/text.h"

namespace crear {

std::optional<std::string> NewsElement(const SiteSettings& settings, const PageHead& head,
                                       std::time_t now, NotNews* why) {
  // Sets the reason and yields the empty result in one step, so no refusal leaves `why` at kNone.
  // `why` is written on every path and must not be null.
  const auto refuse = [why](NotNews reason) {
    *why = reason;
    return std::nullopt;
  };
  *why = NotNews::kNone;
  const std::optional<std::string>& published =
      head.dates[static_cast<std::size_t>(PageDateSource::kArticlePublished)];
  if (!published) return refuse(NotNews::kNoDate);
  const std::string_view date = TrimBlanks(*published);
  const std::optional<std::time_t> seconds = ParseW3cDateTime(date);
  if (!seconds) return refuse(NotNews::kNoDate);
  if (*seconds > now + kFutureDateSlack) return refuse(NotNews::kFuture);
  // The limit itself still passes: at a clock of 1,000,000, a page from 827,200 is news and one
  // from 827,199 is old.
  if (*seconds < now - kNewsAge) return refuse(NotNews::kOld);
  const std::optional<std::string_view> title = FirstGiven({&head.og_title, &head.title});
  if (!title) return refuse(NotNews::kNoTitle);
  std::optional<std::string> language;
  if (head.lang) language = NewsLanguage(*head.lang);
  // Also tried when the page names a language that NewsLanguage gives nothing for.
  if (!language && settings.news_language) language = NewsLanguage(*settings.news_language);
  if (!language) return refuse(NotNews::kNoLanguage);
  std::string element = "<news:news><news:publication><news:name>";
  AppendXmlText(element, settings.news_publication.value_or(""));
  element.append("</news:name><news:language>")
      .append(*language)
      .append("</news:language></news:publication><news:publication_date>");
  // As the page gives it, in UTC: a date alone stays one.
  if (date.size() == 10) {
    element.append(date);
  } else {
    const std::optional<DateTime> utc = UtcDateTime(*seconds);
    if (!utc) return refuse(NotNews::kNoDate);
    element.append(Iso8601Date(*utc, 0));
  }
  element.append("</news:publication_date><news:title>");
  AppendXmlText(element, *title);
  element.append("</news:title></news:news>");
  return element;
}

}  // namespace crear

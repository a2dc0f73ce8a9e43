/*
 * Runs NewsElement on made-up page heads against a fixed clock and compares both of its results:
 * the XML element for a page that is news, and the reason for one that is not. Two small builders
 * keep the table short, one for the head that goes in and one for the element expected back. The
 * settings object is shared by all rows, and its language is set anew for each.
 */
#include "engine/pages/news_entry.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(NewsEntryTest, APagePublishedInTheLastTwoDaysIsNews) {
  // The clock is passed in, so the test does not depend on the day it runs. Two days back from
  // here is 2027-01-13T08:00:00Z.
  constexpr std::time_t kNow = 1'800'000'000;  // 2027-01-15T08:00:00Z
  SiteSettings settings;
  settings.news = true;
  // The "&" shows that the publication's name is escaped: the expected element has "&amp;".
  settings.news_publication = "El Diari & Cia";
  // Fills the slot of the article's published date and leaves the other date sources empty.
  const auto page = [](std::optional<std::string> published, std::optional<std::string> lang,
                       std::optional<std::string> title, std::optional<std::string> og_title) {
    PageHead head;
    head.dates[static_cast<std::size_t>(PageDateSource::kArticlePublished)] = published;
    head.lang = lang;
    head.title = title;
    head.og_title = og_title;
    return head;
  };
  // Puts its arguments in as they are, so a title must be given here already escaped.
  const auto news = [](const std::string& language, const std::string& date,
                       const std::string& title) {
    return "<news:news><news:publication><news:name>El Diari &amp; Cia</news:name>"
           "<news:language>" +
           language + "</news:language></news:publication><news:publication_date>" + date +
           "</news:publication_date><news:title>" + title + "</news:title></news:news>";
  };
  // In the first row 08:00 at +01:00 is 07:00 UTC, an hour before the clock, and "ca-ES" is cut to
  // "ca". In the second the control character is dropped and "<b>" is escaped. In the row without
  // a title the og:title is a single space, which does not count as one, and "x-default" does not
  // count as a language.
  const struct {
    const char* what;
    PageHead head;
    std::optional<std::string> news_language;
    std::optional<std::string> element;
    NotNews why;
  } cases[] = {
      {"published an hour ago, in another zone",
       page("2027-01-15T08:00:00+01:00", "ca-ES", "Títol", std::nullopt), std::nullopt,
       news("ca", "2027-01-15T07:00:00Z", "Títol"), NotNews::kNone},
      {"og:title first, a date alone kept", page("2027-01-14", "es", "Title", "OG <b>\x01"),
       std::nullopt, news("es", "2027-01-14", "OG &lt;b&gt;"), NotNews::kNone},
      {"no html lang: the setting's", page("2027-01-15T07:00:00Z", std::nullopt, "T", std::nullopt),
       "ca", news("ca", "2027-01-15T07:00:00Z", "T"), NotNews::kNone},
      {"three days old", page("2027-01-12T07:00:00Z", "ca", "T", std::nullopt), std::nullopt,
       std::nullopt, NotNews::kOld},
      {"no date", page(std::nullopt, "ca", "T", std::nullopt), std::nullopt, std::nullopt,
       NotNews::kNoDate},
      {"no date that reads as one", page("yesterday", "ca", "T", std::nullopt), std::nullopt,
       std::nullopt, NotNews::kNoDate},
      {"past the run's clock", page("2027-01-20T07:00:00Z", "ca", "T", std::nullopt), std::nullopt,
       std::nullopt, NotNews::kFuture},
      {"no title", page("2027-01-15T07:00:00Z", "ca", std::nullopt, " "), std::nullopt,
       std::nullopt, NotNews::kNoTitle},
      {"no language", page("2027-01-15T07:00:00Z", "x-default", "T", std::nullopt), std::nullopt,
       std::nullopt, NotNews::kNoLanguage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in every round, also when empty, so that the "ca" of the third row does not reach
    // the rows after it.
    settings.news_language = c.news_language;
    // Starts at kNone each time, so a reason from the row before cannot stay behind.
    NotNews why = NotNews::kNone;
    EXPECT_EQ(NewsElement(settings, c.head, kNow, &why), c.element);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace crear

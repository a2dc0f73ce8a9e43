// Covers news, videos and IndexNow through the program: runs the built crear-sitemap-cli on
// a news site written at the test's time (articles of several ages, pages with videos with
// and without a poster or a title), pushing to a loopback endpoint; checks the exact
// entries, the exact lines on standard error, what was pushed, and that the output passes
// --check.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/loopback_http.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

// Builds a small news site in a temporary folder, runs the command-line program on it twice, and
// compares what it writes, prints and sends with text spelled out here. Article makes input pages,
// while News, Video and Entry build the expected XML, so a fixture and its expectation must change
// together. HoursAgo feeds both sides from one start time, which keeps the dates exact. The order
// of the runs matters: the second expects nothing to push because of what the first left behind.
const std::string kBase = "http://www.example.cat";

// The time `hours` before the test began, as a page's head writes it: in UTC, or at +01:00.
std::string HoursAgo(int hours, bool local = false) {
  // Set at the first call and kept, so a date computed after the program has run still matches the
  // one written into a page before it.
  static const std::time_t kStart = std::time(nullptr);
  // The clock moves forward by the hour that the +01:00 suffix takes back, so both forms name one
  // instant: with a start of 12:00:00Z, HoursAgo(1, true) ends in T12:00:00+01:00 and HoursAgo(1)
  // in T11:00:00Z.
  const std::time_t when = kStart - hours * 3600 + (local ? 3600 : 0);
  char text[32];
  std::strftime(text, sizeof text, local ? "%Y-%m-%dT%H:%M:%S+01:00" : "%Y-%m-%dT%H:%M:%SZ",
                std::gmtime(&when));
  return text;
}

// An empty lang drops the attribute and an empty title drops the whole element, which is how the
// pages with missing data are made. The arguments go in unescaped.
std::string Article(const std::string& lang, const std::string& title, const std::string& date,
                    const std::string& more = "") {
  return "<!DOCTYPE html><html" + (lang.empty() ? std::string() : " lang=\"" + lang + "\"") +
         "><head>" + (title.empty() ? "" : "<title>" + title + "</title>") +
         "<meta property=\"article:published_time\" content=\"" + date + "\">" + more +
         "</head><body><p>text</p></body></html>";
}

// The title must arrive already escaped for XML. The publication name is fixed and has to equal
// news_publication in the settings the test writes.
std::string News(const std::string& language, const std::string& date, const std::string& title) {
  return "<news:news><news:publication><news:name>El Diari</news:name><news:language>" + language +
         "</news:language></news:publication><news:publication_date>" + date +
         "</news:publication_date><news:title>" + title + "</news:title></news:news>";
}

// The description is fixed to the og:description of videos.html, the one page here with videos.
std::string Video(const std::string& thumbnail, const std::string& title,
                  const std::string& content) {
  return "<video:video><video:thumbnail_loc>" + thumbnail + "</video:thumbnail_loc><video:title>" +
         title +
         "</video:title><video:description>Els clips de la setmana</video:description>"
         "<video:content_loc>" +
         content + "</video:content_loc></video:video>";
}

std::string Entry(const std::string& path, const std::string& extensions = "") {
  return "<url><loc>" + kBase + path + "</loc>" + extensions + "</url>";
}

TEST(NewsVideosEndToEndTest, ANewsSiteWithVideosListsTodaysNewsAndItsVideosAndPushesThem) {
  // The child process inherits this, so a proxy set in the environment does not take the push
  // meant for the loopback endpoint.
  setenv("no_proxy", "127.0.0.1", 1);
  LoopbackHttp endpoint({LoopbackHttp::Answer{202}});
  TempDir dir;
  const std::string key = "5f2b7c9d0e1a4b3c";
  // With lastmod and priority set to "none", an entry is just its loc and extensions, which is the
  // shape Entry builds.
  dir.Write(
      "site/crear-sitemap.toml",
      "protocol = \"0.9\"\nlastmod = \"none\"\npriority = \"none\"\nnews = true\n"
      "news_publication = \"El Diari\"\nvideos = true\nvideo_hosts = [\"media.example.com\"]\n"
      "indexnow = \"" +
          endpoint.Url() + "\"\nindexnow_key = \"" + key + "\"\nearlier = \"none\"\n");
  dir.Write("site/index.html", "<!DOCTYPE html><html lang=ca><title>Inici</title><p>hi</p>");
  // Both ages still count as news, 30 hours included; the article of 7 * 24 = 168 hours gets a
  // plain entry and no message.
  const std::string today = HoursAgo(1, true), yesterday = HoursAgo(30);
  // The og:title wins over the title element "Avui", and its apostrophe and ampersand show the
  // escaping in the output.
  dir.Write("site/news/today.html",
            Article("ca-ES", "Avui", today, "<meta property=og:title content=\"L'avui & ara\">"));
  dir.Write("site/news/yesterday.html", Article("es", "Ayer", yesterday));
  dir.Write("site/news/last-week.html", Article("ca", "Fa una setmana", HoursAgo(7 * 24)));
  // Two hours old, like the next page, so age cannot be why these two end as plain entries: one
  // lacks a title, the other a language.
  dir.Write("site/news/untitled.html", Article("ca", "", HoursAgo(2)));
  dir.Write("site/news/wordless.html", Article("", "Sense llengua", HoursAgo(2)));
  // Five cases: a video with its own title; one that takes its first source, b.webm, and the
  // page's title "Clips"; one without a poster; one on the allowed host; one on another host.
  // Three are listed and two reported.
  dir.Write("site/videos.html",
            "<!DOCTYPE html><html lang=ca><head><title>Clips</title><meta property=og:description "
            "content=\"Els clips de la setmana\"></head><body>"
            "<video src=a.mp4 poster=a.jpg title=\"Clip A\"></video>"
            "<video poster=/img/b.jpg><source src=b.webm><source src=b.mp4></video>"
            "<video src=c.mp4></video>"
            "<video src=https://media.example.com/d.mp4 poster=https://media.example.com/d.jpg>"
            "</video>"
            "<video src=https://elsewhere.example/e.mp4 poster=e.jpg></video></body></html>");

  const std::string cli = std::string(CREAR_SITEMAP_CLI);
  // The output lies in the site's root, hence the /sitemap.xml address in the robots.txt line, and
  // the next run finds it in the folder.
  const std::string xml = dir / "site/sitemap.xml";
  const auto [run, err] = Shell(cli + " --server " + kBase + " --dir " + Quote(dir / "site") +
                                " --explain -o " + Quote(xml) + " 2>&1");
  EXPECT_EQ(run, 0) << err;
  // The html lang "ca-ES" is news search's "ca"; the date is written in UTC.
  const std::string today_utc = HoursAgo(1);
  // The extra parentheses keep the macro from splitting the braced list at its commas. Root pages
  // come before those of the news folder, by name within each.
  EXPECT_EQ(LinesOf(Slurp(xml)),
            (std::vector<std::string>{
                "<?xml version='1.0' encoding='UTF-8'?>",
                "<!-- generator='https://crear-sitemap.example/'-->",
                "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9' "
                "xmlns:video='http://www.google.com/schemas/sitemap-video/1.1' "
                "xmlns:news='http://www.google.com/schemas/sitemap-news/0.9'>",
                Entry("/index.html"),
                Entry("/videos.html", Video(kBase + "/a.jpg", "Clip A", kBase + "/a.mp4") +
                                          Video(kBase + "/img/b.jpg", "Clips", kBase + "/b.webm") +
                                          Video("https://media.example.com/d.jpg", "Clips",
                                                "https://media.example.com/d.mp4")),
                Entry("/news/last-week.html"),
                Entry("/news/today.html", News("ca", today_utc, "L&apos;avui &amp; ara")),
                Entry("/news/untitled.html"),
                Entry("/news/wordless.html"),
                Entry("/news/yesterday.html", News("es", yesterday, "Ayer")),
                "</urlset>",
            }));
  // The sitemap goes to its own file, so this text is messages alone. The one refused item is the
  // settings file; pages that lose their news or videos are still among the 7 entries.
  EXPECT_EQ(LinesOf(err),
            (std::vector<std::string>{
                "crear-sitemap-cli: left out crear-sitemap.toml: extension",
                "crear-sitemap-cli: video: " + kBase + "/videos.html plays " + kBase +
                    "/c.mp4, which has no poster (its thumbnail); left out",
                "crear-sitemap-cli: video: " + kBase +
                    "/videos.html plays https://elsewhere.example/e.mp4, which is on another "
                    "host (see video_hosts); left out",
                "crear-sitemap-cli: news: news/untitled.html has no title (og:title or <title>); "
                "a plain entry",
                "crear-sitemap-cli: news: news/wordless.html has no language (html lang, or "
                "news_language); a plain entry",
                "crear-sitemap-cli: 7 entries written; 1 item and 0 folders refused; left out "
                "by rule: 1 extension; 3 videos listed; 2 video problems; 2 news "
                "entries; 2 news problems",
                "crear-sitemap-cli: for robots.txt: Sitemap: " + kBase + "/sitemap.xml",
                "crear-sitemap-cli: indexnow: pushed 7 URLs to " + endpoint.Url() + " in 1 request",
            }));
  // Stops the test here if nothing arrived, since the next line reads the first request.
  ASSERT_EQ(endpoint.requests().size(), 1u);
  const nlohmann::json pushed = nlohmann::json::parse(endpoint.requests()[0].body);
  EXPECT_EQ(pushed["host"], "www.example.cat");
  EXPECT_EQ(pushed["keyLocation"], kBase + "/" + key + ".txt");
  // Plain entries are pushed as well as news and videos, so the count equals the 7 entries
  // written.
  EXPECT_EQ(pushed["urlList"].size(), 7u);
  // The file is named after the key, as keyLocation says, and holds the key with no line break
  // after it.
  EXPECT_EQ(Slurp(dir / ("site/" + key + ".txt")), key);

  const auto [checked, verdict] = Shell(cli + " --check " + Quote(xml) + " 2>&1");
  EXPECT_EQ(checked, 0) << verdict;

  // Again, nothing changed: the sitemap and the key's file are the run's own, and nothing
  // is sent.
  const auto [again, said] = Shell(cli + " --server " + kBase + " --dir " + Quote(dir / "site") +
                                   " -o " + Quote(xml) + " 2>&1");
  EXPECT_EQ(again, 0) << said;
  const std::vector<std::string> lines = LinesOf(said);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 3].find("3 items and 0 folders refused"), std::string::npos)
      << said;
  EXPECT_EQ(lines.back(), "crear-sitemap-cli: indexnow: nothing changed, nothing pushed");
  // Still the single request of the first run, so the endpoint itself confirms the message.
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

}  // namespace
}  // namespace crear

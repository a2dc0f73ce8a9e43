/*
 * Feeds small HTML strings to ReadPageHead and ReadPage and compares the fields of the PageHead
 * they return. The first group covers what the head says to crawlers: robots, canonical, base,
 * refresh, alternates, titles and dates. The second covers the images and videos of the body,
 * which ReadPage collects when its second argument is true. The rest presses on the limits: long
 * heads and bodies, stray bytes, deep nesting, and the memory that a page of unclosed tags may
 * take.
 */
#include "engine/pages/page_head.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace crear {
namespace {

TEST(PageHeadTest, RobotsMetaTagsInAnyCaseOrderAndQuoting) {
  // The content is split into words at the commas and compared without regard to case, so
  // "NoIndex" counts and "noindexing" does not. "none" counts as noindex as well. A meta for
  // another robot, or one inside a template, leaves the page indexable.
  const struct {
    const char* html;
    bool noindex;
  } cases[] = {
      {"<meta name=\"robots\" content=\"noindex\">", true},
      {"<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">", true},
      {"<meta content='nofollow,noindex' name='Robots'>", true},
      {"<meta content=none name=robots>", true},
      {"<!doctype html><html><head><title>t</title><meta name=robots content=\" index , NoIndex "
       "\">",
       true},
      {"<meta name=\"robots\" content=\"index, follow\">", false},
      {"<meta name=\"robots\" content=\"noindexing\">", false},
      {"<meta name=\"googlebot\" content=\"noindex\">", false},
      {"<meta name=\"description\" content=\"noindex\">", false},
      {"<meta name=\"robots\">", false},
      // Crawlers read the head only: past the first body content it is the body's.
      {"<html><head></head><body><p>x</p><meta name=robots content=noindex>", false},
      {"<html><head><template><meta name=robots content=noindex></template></head>", false},
      {"<p>text</p><meta name=robots content=noindex>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadPageHead(c.html).noindex, c.noindex) << c.html;
}

TEST(PageHeadTest, CanonicalAndBaseLinks) {
  // The links come back as the page wrote them: with a base of "/docs/" the canonical is still
  // "x.html", and joining the two is left to the caller. rel is read as a list of words, so
  // "alternate canonical" counts and "canonicalx" does not. Of two canonicals the first stands.
  const struct {
    const char* html;
    std::optional<std::string> canonical;
    std::optional<std::string> base;
  } cases[] = {
      {"<link rel=\"canonical\" href=\"https://www.example.cat/a/\">", "https://www.example.cat/a/",
       std::nullopt},
      {"<LINK HREF='../b.html' REL='Canonical'>", "../b.html", std::nullopt},
      {"<link rel=\"alternate canonical\" href=\"/c\">", "/c", std::nullopt},
      {"<link rel=\"canonical\" href=\"/first\"><link rel=\"canonical\" href=\"/second\">",
       "/first", std::nullopt},
      {"<link rel=\"canonical\">", std::nullopt, std::nullopt},
      {"<link rel=\"canonicalx\" href=\"/c\">", std::nullopt, std::nullopt},
      {"<base href=\"/docs/\"><link rel=canonical href=x.html>", "x.html", "/docs/"},
  };
  for (const auto& c : cases) {
    const PageHead head = ReadPageHead(c.html);
    EXPECT_EQ(head.canonical, c.canonical) << c.html;
    EXPECT_EQ(head.base, c.base) << c.html;
  }
}

TEST(PageHeadTest, RefreshContentGivesItsUrlOrThePageItself) {
  // An empty URL and none differ: "" means a valid refresh of the page itself, as in "30", and
  // nullopt means that the content is no refresh, as in "5x; url=x", where the delay is followed
  // by a letter. A quoted URL ends at its closing quote, so "trailing" is dropped and the space in
  // "a b.html" is kept.
  const struct {
    const char* content;
    std::optional<std::string> url;
  } cases[] = {
      {"0; url=/new/", "/new/"},
      {"0;URL='https://www.example.cat/x'", "https://www.example.cat/x"},
      {"5 ; Url = \"a b.html\" trailing", "a b.html"},
      {"0, url=next.html", "next.html"},
      {"0; next.html", "next.html"},
      {"3.5; url=x", "x"},
      {".5;url=x", "x"},
      {"0;uri=x", "uri=x"},  // not "url": the whole rest is the URL, as browsers read it
      {"30", ""},
      {"  10 ; ", ""},
      {"", std::nullopt},
      {"soon; url=x", std::nullopt},
      {"5x; url=x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RefreshUrl(c.content), c.url) << c.content;

  EXPECT_EQ(ReadPageHead("<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=index.html\">").refresh_url,
            "index.html");
  // Of two refresh tags the first stands, here with its attributes in the other order.
  EXPECT_EQ(ReadPageHead("<meta content=\"0;url=/a\" http-equiv=refresh>"
                         "<meta http-equiv=refresh content=\"0;url=/b\">")
                .refresh_url,
            "/a");
  // Another http-equiv must not be taken for a refresh.
  EXPECT_EQ(ReadPageHead("<meta http-equiv=\"content-type\" content=\"text/html\">").refresh_url,
            std::nullopt);
}

TEST(PageHeadTest, ALongHeadIsReadWholeAndABodyIsNotNeeded) {
  // Past the first prefixes parsed, up to the limit: the tag is still found.
  std::string long_head = "<html><head><title>t</title><script>";
  // 40 KB of script push the robots tag far from the start, so a reader that stops early would
  // miss it.
  long_head.append(40 * 1024, 'x');
  long_head += "</script><meta name=robots content=noindex></head><body>";
  EXPECT_TRUE(ReadPageHead(long_head).noindex);

  // A "<" cut at a prefix's end is no body: what follows it is still the head.
  std::string cut_at_tag(4 * 1024 - 1, ' ');
  // 4095 spaces put the "<" on the last byte of the first 4096, and the rest of the tag after
  // them.
  cut_at_tag += "<meta name=robots content=noindex>";
  EXPECT_TRUE(ReadPageHead(cut_at_tag).noindex);

  // Past the limit nothing is read.
  std::string past_limit = "<html><head><style>";
  // The filler alone is as long as the limit, so with the tags before it the robots tag surely
  // lies past it.
  past_limit.append(kPageHeadLimit, 'x');
  past_limit += "</style><meta name=robots content=noindex>";
  EXPECT_FALSE(ReadPageHead(past_limit).noindex);

  // Any bytes at all: parsed as a browser would, without failing. Text before the tag
  // starts the body, so the tag is the body's.
  const std::string junk_after("<meta name=robots content=noindex>\0\xFF\x80<p <", 40);
  EXPECT_TRUE(ReadPageHead(junk_after).noindex);
  const std::string junk_before("\0\xFF<meta name=robots content=noindex>", 36);
  EXPECT_FALSE(ReadPageHead(junk_before).noindex);
}

TEST(PageHeadTest, HreflangAlternatesInThePagesOrderAndItsLanguage) {
  // An alternate needs a hreflang to count, so the feed's link is left out. The link in the body
  // is left out too, although it has one.
  const PageHead head = ReadPageHead(
      "<html LANG=ca><head><link rel=alternate hreflang=es href=/es/>"
      "<LINK HREF='/en/' HREFLANG='en' REL='Alternate'>"
      "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/feed\">"
      "<link rel=\"alternate\" hreflang=\"x-default\" href=\"/\"></head>"
      "<body><link rel=alternate hreflang=fr href=/fr/></body>");
  EXPECT_EQ(head.lang, "ca");
  EXPECT_EQ(head.alternates,
            (std::vector<HreflangLink>{{"es", "/es/"}, {"en", "/en/"}, {"x-default", "/"}}));
}

TEST(PageHeadTest, ImagesOfHeadAndBodyInDocumentOrder) {
  // Holds three images that must not be taken: the srcset of a source inside a video, which is not
  // a picture, the img in a template, whose content is inert, and the image element of an svg.
  const char* html =
      "<head><meta property=og:image content=/og.png></head><body>"
      "<img src=a.png srcset='a-1.png 1x, a-2.png 2x'>"
      "<picture><source srcset='b-400.webp 400w, b-800.webp 800w'><img src=b.png></picture>"
      "<video><source src=v.mp4 srcset=not-an-image.png></video>"
      "<template><img src=inert.png></template><svg><image href=foreign.png /></svg></body>";
  // One for each img and picture: its largest candidate, src counting as 1x.
  EXPECT_EQ(ReadPage(html, true).images,
            (std::vector<std::string>{"/og.png", "a-2.png", "b-800.webp"}));
  // The head's reader goes no further than the head.
  EXPECT_EQ(ReadPage(html, false).images, std::vector<std::string>{"/og.png"});
  // A body past the bound is not parsed.
  std::string long_page = "<body>" + std::string(kPageBodyLimit, ' ') + "<img src=late.png>";
  EXPECT_TRUE(ReadPage(long_page, true).images.empty());
}

TEST(PageHeadTest, VideosOfTheBodyAndTheHeadsTitlesAndDescriptions) {
  // The og tags are found under property as well as under name, and of two og:title tags the first
  // stands.
  const char* html =
      "<head><meta property=og:title content='OG title'><meta name=og:description content=OGD>"
      "<meta name=description content=' Plain '><meta property=og:title content=second></head>"
      "<body><video src=' a.mp4 ' poster=a.jpg title=A aria-label=Label></video>"
      "<video poster=b.jpg><source src=b.webm><source src=b.mp4></video>"
      "<div><video></video></div><template><video src=inert.mp4></video></template></body>";
  const PageHead page = ReadPage(html, true);
  EXPECT_EQ(page.og_title, "OG title");
  EXPECT_EQ(page.og_description, "OGD");
  // The description keeps its outer spaces, while the video's src below loses them.
  EXPECT_EQ(page.description, " Plain ");
  // A video without a src takes that of its first source element, here b.webm. The empty video is
  // still listed: its src and poster are empty strings, its title and label are absent.
  EXPECT_EQ(page.videos, (std::vector<PageVideo>{{"a.mp4", "a.jpg", "A", "Label"},
                                                 {"b.webm", "b.jpg", std::nullopt, std::nullopt},
                                                 {"", "", std::nullopt, std::nullopt}}));
  // The same page read without its body gives none of them.
  EXPECT_TRUE(ReadPage(html, false).videos.empty());
}

TEST(PageHeadTest, OneImageForEachImgOrPictureAndNoneThatIsDecoration) {
  // The src counts as 1x. It therefore wins over 0.5x and, coming first, over an equal 1x, but
  // loses to any candidate with a width. A picture is judged over all its sources: 3x beats 2x and
  // the img. An image is decoration if its alt is blank, its role is presentation or none, or
  // aria-hidden is true; it then adds to the count and not to the list. aria-hidden=false hides
  // nothing.
  const struct {
    const char* body;
    std::vector<std::string> images;
    std::size_t decorative;
  } cases[] = {
      {"<img src=a.png srcset='a-1.png 1x'>", {"a.png"}, 0},  // equals: src, the first
      {"<img src=a.png srcset='a-half.png 0.5x'>", {"a.png"}, 0},
      {"<img src=a.png srcset='a-300.png 300w'>", {"a-300.png"}, 0},  // a width says more
      {"<img srcset='a-300.png 300w, a-900.png 900w'>", {"a-900.png"}, 0},
      {"<picture><source srcset='p.avif 2x'><source srcset='p.webp 3x'><img src=p.png>"
       "</picture>",
       {"p.webp"},
       0},
      {"<img src=spacer.gif alt=''>", {}, 1},
      {"<img src=spacer.gif alt='  '>", {}, 1},
      {"<img src=icon.png role=presentation><img src=i2.png ROLE=None>", {}, 2},
      {"<img src=icon.png aria-hidden=TRUE><img src=shown.png aria-hidden=false alt='x'>",
       {"shown.png"},
       1},
      {"<picture><source srcset='d.webp'><img src=d.png alt=''></picture>", {}, 1},
      {"<img alt=''>", {}, 0},  // no image at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The table holds the body's content alone; the body tag is added here.
    const PageHead head = ReadPage(std::string("<body>") + c.body, true);
    EXPECT_EQ(head.images, c.images);
    EXPECT_EQ(head.decorative_images, c.decorative);
  }
}

// Parse errors are not kept: each held a copy of the stack of open elements, so that 100 KB
// of unclosed tags took 3 GB. In a child under an address-space limit that the parse
// must stay far below.
TEST(PageHeadTest, APageOfUnclosedTagsCostsMemoryInProportionToItsLength) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#else
  // The title stands before the unclosed tags, so the child can tell by it that the page was
  // really read.
  std::string html = "<html><head><title>x</title><template>";
  // 20000 tags of three characters make about 60 KB, none of them closed.
  for (int i = 0; i < 20000; ++i) html += "<b>";
  // The limit holds for a whole process. Set in a child, it leaves the test runner and the tests
  // after this one as they were.
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // 512 MiB. Only the soft limit is lowered; the hard one keeps the value that getrlimit read.
    limit.rlim_cur = rlim_t{512} << 20;
    // The exit codes tell the outcomes apart: 2 if the limit could not be set, 3 if the title was
    // read wrongly, 0 if all went well.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const PageHead head = ReadPage(html, true);
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the parent.
    _exit(head.title == "x" ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An allocation that fails under the limit can end the child by a signal. The exit code below
  // means something only after a normal exit, hence the ASSERT.
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Repeats a piece for the nesting cases below; a count of 0 gives an empty string.
std::string Times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(PageHeadTest, TheHeadsDatesFromMetaTagsAndJsonLd) {
  using S = PageDateSource;
  // The dates are held in an array with one slot for each source, and the enum's value is the
  // index.
  const auto at = [](const PageHead& head, S source) {
    return head.dates[static_cast<std::size_t>(source)];
  };
  // The JSON-LD dates sit in the second object of an "@graph" array, so they are found only if the
  // search goes into nested values. The script's type has spaces around it and mixed case, and it
  // must still be recognised.
  const PageHead head = ReadPageHead(
      "<html><head><title>t</title>"
      "<meta property='article:modified_time' content='2024-05-06T07:08:09+02:00'>"
      "<meta property='article:modified_time' content='1999-01-01'>"  // the first counts
      "<meta name='og:updated_time' content='2024-05-07'>"
      "<meta property=article:published_time content=2020-01-02T03:04:05Z>"
      "<script type=' application/LD+json '>{\"@graph\": [{\"@type\": \"WebSite\"}, "
      "{\"@type\": \"Article\", \"author\": {\"name\": \"a\"}, \"dateModified\": "
      "\"2024-05-08T00:00:00Z\", \"datePublished\": \"2021-01-01\"}]}</script>"
      "</head><body><script type=application/ld+json>{\"dateModified\": \"2030-01-01\"}"
      "</script>");
  // Dates are kept as written: the +02:00 is not turned into UTC.
  EXPECT_EQ(at(head, S::kArticleModified), "2024-05-06T07:08:09+02:00");
  EXPECT_EQ(at(head, S::kOgUpdated), "2024-05-07");
  EXPECT_EQ(at(head, S::kJsonLdModified), "2024-05-08T00:00:00Z");  // the body's is not read
  EXPECT_EQ(at(head, S::kArticlePublished), "2020-01-02T03:04:05Z");
  EXPECT_EQ(at(head, S::kJsonLdPublished), "2021-01-01");
  // JSON that is not whole, nests past 32 or is no JSON gives what came before.
  const auto json_ld = [](const std::string& json) {
    // Reads a head whose only content is the given JSON and returns its modified date, if there is
    // one.
    return ReadPageHead("<head><script type=application/ld+json>" + json + "</script></head>")
        .dates[static_cast<std::size_t>(S::kJsonLdModified)];
  };
  // The array is never closed, but the date stood before it and is kept.
  EXPECT_EQ(json_ld("{\"dateModified\": \"2024-01-01\", \"x\": [1, 2"), "2024-01-01");
  // 40 arrays put the object past the 32 levels that are read, so its date is not found. With 20
  // arrays, below, it is well within them.
  EXPECT_EQ(json_ld(Times("[", 40) + "{\"dateModified\": \"2024-01-01\"}" + Times("]", 40)),
            std::nullopt);
  EXPECT_EQ(json_ld(Times("[", 20) + "{\"dateModified\": \"2024-01-01\"}" + Times("]", 20)),
            "2024-01-01");
  // The number is passed over without ending the search, which then finds the string one level
  // down.
  EXPECT_EQ(json_ld("{\"dateModified\": 20240101, \"a\": {\"dateModified\": \"2024-02-02\"}}"),
            "2024-02-02");  // a number is no date
  EXPECT_EQ(json_ld("not json"), std::nullopt);
}

// What the page says before the parser's bound is read; what lies past it is not.
TEST(PageHeadTest, ThePageIsReadUpToTheTagPastItsBounds) {
  const std::string start = "<html><head><title>t</title></head><body>";
  // The 600 open divs go past the depth allowed, so the page is cut among them: before.png is read
  // and after.png is not.
  const PageHead head = ReadPage(
      "<html><head><title>t</title><link rel=canonical href=/c.html></head><body><img "
      "src=before.png>" +
          Times("<div>", 600) + "<img src=after.png>",
      true);
  EXPECT_EQ(head.canonical, "/c.html");
  EXPECT_EQ(head.images, std::vector<std::string>{"before.png"});
  // An ASSERT, because the next line dereferences `cut`.
  ASSERT_TRUE(head.cut);
  EXPECT_STREQ(head.cut->why, "elements nested more than 512 deep");
  // A shallow page is read whole, and `cut` stays empty.
  EXPECT_FALSE(ReadPage(start + "<img src=a.png>", true).cut);
}

}  // namespace
}  // namespace crear

// Tests of engine/page_links.{h,cc}: a page's alternates and images as its entry writes
// them, and the checks of clusters and images across the site.
#include "engine/pages/page_links.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/urls/url_reference.h"

namespace crear {
namespace {

constexpr char kPage[] = "https://example.com/en/";

// Turns on alternates and images but leaves videos, image_hosts and the rest at their defaults, so
// a test that needs another host or videos sets them itself.
SiteSettings Both() {
  SiteSettings settings;
  settings.protocol = Protocol::k09;
  settings.alternates = true;
  settings.images = true;
  return settings;
}

// Reduces the problems to their texts in the order they were reported, so one EXPECT_EQ checks
// wording, count and order together.
std::vector<std::string> Texts(const std::vector<LinkProblem>& problems) {
  std::vector<std::string> texts;
  for (const LinkProblem& problem : problems) texts.push_back(problem.text);
  return texts;
}

// Covers LinksOf on a single page, before anything is known of the rest of the site. What it drops
// with a reason must appear in problems; a plain repetition must not.
TEST(PageLinksTest, AlternatesAreResolvedKeptToTheSiteOnePerLanguageAndNameThePage) {
  PageHead head;
  head.lang = "en";
  head.base = "/docs/";
  // The entries cover one case each: a relative URL, a language with spaces and a URL with a
  // fragment, a bad language tag, another host, a second URL for a language, a repetition, and a
  // link that is no web address. The first URL given for a language wins, so /es-2/ loses to /es/.
  head.alternates = {{"es", "../es/"},
                     {" ca ", "https://EXAMPLE.com/ca/#top"},
                     {"english", "/en/"},
                     {"fr", "https://other.example/fr/"},
                     {"es", "/es-2/"},
                     {"es", "/es/"},  // the same URL again: nothing to say
                     {"de", "mailto:de@example.com"}};
  const PageLinks links = LinksOf(Both(), head, kPage);
  // Its own link waits for the site, which settles its language.
  EXPECT_EQ(links.alternates, (std::vector<HreflangLink>{{"es", "https://example.com/es/"},
                                                         {"ca", "https://EXAMPLE.com/ca/"}}));
  // "/en/" does resolve to this page, but its tag "english" is refused, so the entry does not
  // count as the page naming itself.
  EXPECT_FALSE(links.names_itself);
  EXPECT_EQ(links.html_lang, "en");
  // Problems follow the order of the alternates. The mailto link is quoted as the page wrote it,
  // while the link to the other host is shown as a URL.
  EXPECT_EQ(Texts(links.problems),
            (std::vector<std::string>{
                "hreflang: https://example.com/en/ names 'english', which is not a language "
                "tag; left out",
                "hreflang: https://example.com/en/ names https://other.example/fr/ for fr, "
                "which is not on the site; left out",
                "hreflang: https://example.com/en/ names two URLs for es: "
                "https://example.com/es/ and https://example.com/es-2/; the second is left out",
                "hreflang: https://example.com/en/ names 'mailto:de@example.com' for de, "
                "which is not on the site; left out"}));
}

// A site of pages, each (URL, html lang, alternates as written), settled: each page's
// alternates as written, and the problems.
struct Settled {
  // Indexed by the order in which SettleSite received the pages, so written[0] belongs to the
  // first tuple.
  std::vector<std::string> written;
  std::vector<std::string> problems;
};
// Runs the site-wide checks as a walk would: every page is announced and handed over first, then
// the clusters are settled, and only then are the alternates read. The languages of the pages' own
// links depend on the other pages, so reading them earlier would miss that step.
Settled SettleSite(const std::vector<std::tuple<std::string, std::optional<std::string>,
                                                std::vector<HreflangLink>>>& pages) {
  SiteLinkChecks checks("https://example.com/");
  // A running count is passed as each page's position in the sitemap text. No text is built here
  // and InsertAlternates is not called, so the numbers need only keep the pages' order.
  std::size_t at = 0;
  for (const auto& [url, lang, alternates] : pages) {
    PageHead head;
    head.lang = lang;
    head.alternates = alternates;
    // Listed tells the checks that the URL is in the sitemap. A URL named by a page but never
    // announced is reported as "not in this sitemap", as /fr/ is in the later cluster test.
    checks.Listed(url);
    checks.Page(url, LinksOf(Both(), head, url), at++);
  }
  Settled settled;
  settled.problems = Texts(checks.CheckClusters());
  for (std::size_t i = 0; i < checks.pages(); ++i)
    settled.written.push_back(checks.AlternatesOf(i));
  return settled;
}

// Builds the expected link with AppendAlternate, so the cases below test which language is chosen
// and not how a link is written; EntriesCarryTheLinksEscaped checks the writing.
std::string Own(const std::string& lang, const std::string& url) {
  std::string written;
  AppendAlternate(written, lang, url);
  return written;
}

// The language that other pages give /ca/ comes first, its html lang second. When the two
// disagree, when the pages disagree, or when the language already belongs to another URL, no link
// is added and one problem says why.
TEST(PageLinksTest, ThePagesOwnLinkTakesTheLanguageItsClusterGivesItElseItsHtmlLang) {
  const std::string ca = "https://example.com/ca/", es = "https://example.com/es/",
                    fr = "https://example.com/fr/";
  const std::vector<HreflangLink> names_es = {{"es", "/es/"}};
  // As the names of /es/, this names /ca/ back for "ca", which is what gives /ca/ a language from
  // its cluster.
  const std::vector<HreflangLink> names_both = {{"ca", "/ca/"}, {"es", "/es/"}};
  const std::string problem_start = "hreflang: " + ca + " names no link to itself";
  // Two cases end in a taken language by different roads. With html lang "es" and no page naming
  // it, /ca/ would be "es", but it already names /es/ for es. In the last case /es/ itself names
  // /ca/ for es, and the same clash follows. The case with "CA" shows that letter case is no
  // disagreement, and that the cluster's spelling "ca" is the one written.
  const struct {
    const char* what;
    std::optional<std::string> lang;  // of /ca/, which names /es/ only
    std::vector<HreflangLink> es_names;
    // Used to give /ca/ a second opinion: /es/ names it for ca and /fr/ for oc, hence "(ca, oc)"
    // in the problem.
    std::vector<HreflangLink> fr_names;  // a third page, when it names anything
    std::string added;                   // the language of /ca/'s own link; "" for none
    std::string problem;                 // after problem_start; "" for none
  } cases[] = {
      {"its cluster's, with no html lang", std::nullopt, names_both, {}, "ca", ""},
      {"its cluster's, its html lang agreeing", "CA", names_both, {}, "ca", ""},
      {"its html lang, when no page names it", "ca", {{"es", "/es/"}}, {}, "ca", ""},
      {"its cluster against its html lang",
       "en",
       names_both,
       {},
       "",
       "; its cluster names it for ca, its html lang is en; none added"},
      {"the pages that name it disagree",
       std::nullopt,
       names_both,
       {{"fr", "/fr/"}, {"oc", "/ca/"}},
       "",
       ", and the pages that name it give it different languages (ca, oc); none added"},
      {"no language to give it",
       std::nullopt,
       {{"es", "/es/"}},
       {},
       "",
       ", and has no html lang to give one; none added"},
      {"a bad html lang",
       "english",
       {{"es", "/es/"}},
       {},
       "",
       ", and its html lang 'english' is not a language tag; none added"},
      {"its html lang taken",
       "es",
       {{"es", "/es/"}},
       {},
       "",
       ", and another URL has its html lang es; none added"},
      {"its cluster's language taken",
       std::nullopt,
       {{"es", "/ca/"}, {"ca", "/es/"}},
       {},
       "",
       ", and another URL has the language its cluster gives it, es; none added"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // /ca/ goes first so that it is written[0] and its own problem is problems[0], which the
    // checks below index.
    std::vector<std::tuple<std::string, std::optional<std::string>, std::vector<HreflangLink>>>
        site = {{ca, c.lang, names_es}, {es, "es", c.es_names}};
    if (!c.fr_names.empty()) site.emplace_back(fr, "fr", c.fr_names);
    const Settled settled = SettleSite(site);
    // An ASSERT, since the next line reads element 0 and would be undefined on an empty vector.
    ASSERT_FALSE(settled.written.empty());
    // The page's own link goes after the alternates it wrote, so it is looked for at the end.
    // Where added is empty, Own gives a link with an empty hreflang, which the text must not end
    // with.
    EXPECT_EQ(settled.written[0].ends_with(Own(c.added, ca)), !c.added.empty())
        << settled.written[0];
    if (c.problem.empty()) {
      // Other problems are allowed here. When /es/ names only itself, for example, the link from
      // /ca/ to /es/ is not named back and is reported, yet /ca/ still gets its own link.
      EXPECT_TRUE(settled.problems.empty() || settled.problems[0].rfind(problem_start, 0) != 0)
          << testing::PrintToString(settled.problems);
    } else {
      ASSERT_FALSE(settled.problems.empty());
      EXPECT_EQ(settled.problems[0], problem_start + c.problem);
    }
  }
  // Named already, in another spelling: nothing to add.
  const Settled named =
      SettleSite({{ca, "ca", {{"ca", "/ca/index.html"}, {"es", "/es/"}}}, {es, "es", names_both}});
  // /ca/index.html counts as /ca/ itself, so the page has named itself under that spelling. Adding
  // /ca/ as well would give two URLs for ca.
  EXPECT_EQ(named.written[0].find(Own("ca", ca)), std::string::npos);
  EXPECT_TRUE(named.problems.empty()) << testing::PrintToString(named.problems);
  // A page with no alternates has no cluster, and gets no link of its own.
  PageHead alone;
  // An html lang by itself creates nothing: with no alternates written, the list stays empty.
  alone.lang = "en";
  EXPECT_TRUE(LinksOf(Both(), alone, kPage).alternates.empty());
}

// Images may come from the page's own site or from a host in image_hosts; others are left out and
// reported.
TEST(PageLinksTest, ImagesOnTheSiteOrAnImageHostEachOnceAndAtMostAThousand) {
  SiteSettings settings = Both();
  // Written in lower case here and as CDN.example.com in the image below, which is still accepted:
  // hosts are matched without regard to case, and the URL keeps the page's spelling.
  settings.image_hosts = {"cdn.example.com"};
  PageHead head;
  // "a.png" and "/en/a.png" are one URL and give one image. The data: image and the blank source
  // are skipped without a problem. An escape already present, %20, is not escaped again, while "ü"
  // becomes its UTF-8 bytes, %C3%BC.
  head.images = {"a.png",
                 "/en/a.png",
                 "https://CDN.example.com/b.png",
                 "https://x.net/c.png",
                 "data:image/png;base64,AAAA",
                 " ",
                 "b%20c.png",
                 "ü.png"};
  PageLinks links = LinksOf(settings, head, kPage);
  EXPECT_EQ(links.images,
            (std::vector<std::string>{
                "https://example.com/en/a.png", "https://CDN.example.com/b.png",
                "https://example.com/en/b%20c.png", "https://example.com/en/%C3%BC.png"}));
  EXPECT_EQ(Texts(links.problems),
            std::vector<std::string>{"image: https://example.com/en/ shows https://x.net/c.png, "
                                     "which is on another host (see image_hosts); left out"});
  head.images.clear();
  // Distinct names, so none is dropped as a repetition and the count alone decides: 1002 images
  // less the 1000 kept leaves the 2 in the message.
  for (int i = 0; i < 1002; ++i) head.images.push_back(std::to_string(i) + ".png");
  links = LinksOf(settings, head, kPage);
  EXPECT_EQ(links.images.size(), kMostImagesPerPage);
  EXPECT_EQ(Texts(links.problems),
            std::vector<std::string>{
                "image: https://example.com/en/ shows 1002 images; the 2 past 1000 are left out"});
  // Without the settings, nothing.
  EXPECT_TRUE(LinksOf(SiteSettings{}, head, kPage).images.empty());
}

// A video is written only with a source, a thumbnail, a title and a description, and both its
// source and its poster must be on the site or on a video host.
TEST(PageLinksTest, VideosWithThumbnailTitleAndDescriptionOnTheSiteOrAVideoHost) {
  SiteSettings settings;
  settings.protocol = Protocol::k09;
  settings.videos = true;
  settings.video_hosts = {"media.example.com"};
  PageHead head;
  head.title = "Page";
  head.description = "About <it>";
  // Longer than the title limit. In the first list its video is refused for its poster's host, so
  // the cut is checked further down, where the poster is on the site.
  const std::string long_title(150, 'e');
  // The first two rows show where a title comes from: "Own" beats "Label" when both are given, and
  // the label is used when there is no title. The repeated a.mp4 is recognised by its resolved
  // URL; the first keeps its thumbnail and the second goes without a problem.
  head.videos = {
      {"a.mp4", "a.jpg", "Own", "Label"},
      {"https://media.example.com/b.mp4", "b.jpg", std::nullopt, "Label & more"},
      {"a.mp4", "again.jpg", std::nullopt, std::nullopt},  // the same video, once
      {"c.mp4", "", std::nullopt, std::nullopt},
      {"", "d.jpg", std::nullopt, std::nullopt},
      {"https://x.net/e.mp4", "e.jpg", std::nullopt, std::nullopt},
      {"f.mp4", "https://x.net/f.jpg", long_title, std::nullopt},
  };
  // The expected element, with its children in the order they are written. The description is
  // fixed, escaped, because every video in the first list takes it from the page.
  const auto video = [](const std::string& thumbnail, const std::string& title,
                        const std::string& content) {
    return "<video:video><video:thumbnail_loc>" + thumbnail +
           "</video:thumbnail_loc><video:title>" + title +
           "</video:title><video:description>About &lt;it&gt;</video:description>"
           "<video:content_loc>" +
           content + "</video:content_loc></video:video>";
  };
  PageLinks links = LinksOf(settings, head, kPage);
  EXPECT_EQ(links.videos_xml,
            video("https://example.com/en/a.jpg", "Own", "https://example.com/en/a.mp4") +
                video("https://example.com/en/b.jpg", "Label &amp; more",
                      "https://media.example.com/b.mp4"));
  // Counts the videos written, not the seven the page holds.
  EXPECT_EQ(links.videos, 2u);
  const std::string page = "video: https://example.com/en/ plays ";
  // One problem a video, in page order, for the first thing wrong with it.
  EXPECT_EQ(
      Texts(links.problems),
      (std::vector<std::string>{
          page + "https://example.com/en/c.mp4, which has no poster (its thumbnail); left out",
          page + "a video, which has no src; left out",
          page + "https://x.net/e.mp4, which is on another host (see video_hosts); left out",
          page + "https://example.com/en/f.mp4, whose poster https://x.net/f.jpg is on "
                 "another host (see video_hosts); left out"}));
  // No description anywhere, and a title cut to what video search reads.
  head.description.reset();
  // With the plain description gone, og_description alone is enough for the video to be written.
  head.og_description = "OG";
  head.videos = {{"f.mp4", "f.jpg", long_title, std::nullopt}};
  // The closing tag directly after kMostVideoTitle letters proves the cut: with all 150 letters,
  // or one too few, the text would not be found.
  EXPECT_NE(LinksOf(settings, head, kPage)
                .videos_xml.find("<video:title>" + std::string(kMostVideoTitle, 'e') +
                                 "</video:title><video:description>OG<"),
            std::string::npos);
  head.og_description.reset();
  links = LinksOf(settings, head, kPage);
  EXPECT_EQ(links.videos_xml, "");
  EXPECT_EQ(Texts(links.problems),
            std::vector<std::string>{page + "https://example.com/en/f.mp4, which has no "
                                            "description (og:description or description); left "
                                            "out"});
  EXPECT_EQ(LinksOf(SiteSettings{}, head, kPage).videos_xml, "");
}

TEST(PageLinksTest, LinksLongerThanTheProtocolAllowsAreLeftOutAndNamed) {
  // 2,048 characters in all, then one more.
  const std::string fits = std::string(2048 - std::string(kPage).size() - 4, 'a') + ".png";
  const std::string over = "b" + fits;
  PageHead head;
  head.lang = "en";
  head.images = {fits, over};
  head.alternates = {{"ca", fits}, {"es", over}};
  const PageLinks links = LinksOf(Both(), head, kPage);
  EXPECT_EQ(links.images, std::vector<std::string>{kPage + fits});
  EXPECT_EQ(links.alternates, (std::vector<HreflangLink>{{"ca", kPage + fits}}));
  // The hreflang problem comes before the image one, although the test fills the images first.
  // Both give the length instead of repeating a URL that long.
  EXPECT_EQ(Texts(links.problems),
            (std::vector<std::string>{
                "hreflang: https://example.com/en/ names a URL of 2049 characters for es (the "
                "protocol allows 2048); left out",
                "image: https://example.com/en/ shows an image URL of 2049 characters (the "
                "protocol allows 2048); left out"}));
}

// The links are filled in by hand, so only the writers are tested: both append to the same entry,
// and ' and & must be escaped in text as in an attribute.
TEST(PageLinksTest, EntriesCarryTheLinksEscaped) {
  PageLinks links;
  links.alternates = {{"es", "https://example.com/es/?a=1&b=2"}};
  links.images = {"https://example.com/a'b.png"};
  std::string entry;
  AppendImages(entry, links);
  AppendAlternates(entry, links.alternates);
  EXPECT_EQ(entry,
            "<image:image><image:loc>https://example.com/a&apos;b.png</image:loc></image:image>"
            "<xhtml:link rel=\"alternate\" hreflang=\"es\" "
            "href=\"https://example.com/es/?a=1&amp;b=2\"/>");
}

// A link between two listed pages survives only if the target names the page back. A target
// outside the sitemap cannot be checked, so its link is kept and merely reported.
TEST(PageLinksTest, ClustersAcrossTheSiteKeepOnlyWhatIsNamedBack) {
  const std::string en = "https://example.com/en/", es = "https://example.com/es/",
                    ca = "https://example.com/ca/", fr = "https://example.com/fr/",
                    other = "https://example.com/other.html";
  // The text as the walk left it: each page's alternates go before its "</url>".
  std::string text;
  SiteLinkChecks checks;
  // Records the position just before "</url>" is added, which is where this page's alternates are
  // to go. Taken any later, it would put them outside the entry.
  const auto page = [&](const std::string& url, std::vector<HreflangLink> alternates) {
    text += "<url>" + url;
    checks.Listed(url);
    PageLinks links;
    links.alternates = std::move(alternates);
    checks.Page(url, links, text.size());
    text += "</url>\n";
  };
  // Of its four links, /ca/ is dropped because that page names nothing, and /fr/ stays because it
  // was never listed.
  page(en, {{"en", en}, {"es", es}, {"ca", ca}, {"fr", fr}});
  // A page with no alternates between two that have them: nothing may be inserted in it, and the
  // entry after it must still get its links in the right place.
  page(other, {});
  // Naming /en/index.html counts as naming /en/ back, so both sides of the pair remain, each with
  // the URL as its page gave it.
  page(es, {{"en", "https://example.com/en/index.html"}, {"es", es}, {"de", other}});
  page(ca, {});
  EXPECT_EQ(Texts(checks.CheckClusters()),
            (std::vector<std::string>{
                "hreflang: https://example.com/en/ names https://example.com/ca/ for ca, which "
                "does not name it back; left out",
                "hreflang: https://example.com/en/ names https://example.com/fr/ for fr, which "
                "is not in this sitemap",
                "hreflang: https://example.com/es/ names https://example.com/other.html for de, "
                "which does not name it back; left out"}));
  // Called after CheckClusters, which decides what is left out. Every position was taken from the
  // text before any insertion, so the longer entry of /en/ must not displace the links of /es/.
  checks.InsertAlternates(text);
  const auto link = [](const std::string& lang, const std::string& href) {
    return "<xhtml:link rel=\"alternate\" hreflang=\"" + lang + "\" href=\"" + href + "\"/>";
  };
  EXPECT_EQ(text, "<url>" + en + link("en", en) + link("es", es) + link("fr", fr) + "</url>\n" +
                      "<url>" + other + "</url>\n" + "<url>" + es +
                      link("en", "https://example.com/en/index.html") + link("es", es) +
                      "</url>\n" + "<url>" + ca + "</url>\n");
}

// Turns an image's URL into a path below the site's base: the base's folder is removed, the query
// dropped and the escapes decoded. Host case and the default port 443 make no difference, but the
// scheme does. A path that would decode to a "." or ".." segment or to a NUL byte yields nothing.
TEST(PageLinksTest, WebPathOfAnImageUrl) {
  const struct {
    const char* base;
    const char* url;
    std::optional<std::string> web_path;
  } cases[] = {
      {"https://example.com/", "https://example.com/img/a%20b.png?v=2", "/img/a b.png"},
      {"https://example.com/site/", "https://EXAMPLE.com:443/site/a.png", "/a.png"},
      {"https://example.com/site/", "https://example.com/elsewhere/a.png", std::nullopt},
      {"https://example.com/", "http://example.com/a.png", std::nullopt},
      {"https://example.com/", "https://example.com/%2E%2E/etc/passwd", std::nullopt},
      {"https://example.com/", "https://example.com/a/%2e/b.png", std::nullopt},
      {"https://example.com/", "https://example.com/a%00.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WebPathOfUrl(c.base, c.url), c.web_path) << c.url;
}

// An escaped dot segment acts as a plain one, so %2e%2e/pl/ from /ca/ gives /pl/, and an empty
// port is dropped. A port above 65535, an empty host label, a backslash after the host or a
// malformed xn-- label gives no URL.
TEST(PageLinksTest, LinksAreWrittenAsAValidUrlOrNotAtAll) {
  const struct {
    const char* base;
    const char* reference;
    std::optional<std::string> url;
  } cases[] = {
      {"http://x.cat/ca/", "%2e%2e/pl/", "http://x.cat/pl/"},
      {"http://x.cat/ca/", "http://x.cat/%2E%2E/pl/", "http://x.cat/pl/"},
      {"http://x.cat:/", "a.html", "http://x.cat/a.html"},
      {"http://x.cat/", "http://y.cat:/a.html", "http://y.cat/a.html"},
      {"http://x.cat/", "http://y.cat:99999/a.html", std::nullopt},
      {"http://x.cat/", "http://a..b/a.html", std::nullopt},
      {"http://x.cat/", "http://x.cat\\evil.com/", std::nullopt},
      {"http://x.cat/", "http://xn--zz.cat/", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveLink(c.base, c.reference), c.url) << c.base << " " << c.reference;
  }
}

// Compares each shortcut with the general function instead of with fixed results, so a change to
// ResolveLink or ComparableUrl must be matched in LinkResolver or SiteLinkChecks.
TEST(PageLinksTest, TheShortWaysGiveWhatTheLongOnesGive) {
  const char* bases[] = {"https://example.com/docs/page.html", "http://Example.COM:80/a/b/",
                         "https://example.com", "https://example.com/a/../b/?q=1"};
  // Mixes plain file names with references that need more work: dot segments, another host, a
  // query or fragment alone, spaces, raw UTF-8, the empty string. In "a:b.png" the colon makes "a"
  // a scheme, not part of a file name.
  const char* references[] = {
      "photo.jpg", "/img/a.png", "sub/x@2x.webp",           "a%20b.png",
      "../up.png", "./here.png", "//cdn.example.com/a.png", "?v=2",
      "#top",      " a.png ",    "caf\xC3\xA9.png",         "https://other.example/x.png",
      "",          "a/./b.png",  "mailto:x@example.com",    "a:b.png"};
  for (const char* base : bases) {
    // One resolver serves all the references of its base, so a result that depended on an earlier
    // reference would show up too.
    const LinkResolver resolve(base, "https://example.com/docs/page.html");
    for (const char* reference : references) {
      EXPECT_EQ(resolve(reference), ResolveLink(base, reference)) << base << " " << reference;
    }
  }
  // The root keeps a capital letter and the port 443, which the comparable form has to deal with.
  // myindex.html only ends like an index name, and the last URL lies outside the root.
  const SiteLinkChecks checks("https://Example.com:443/site/");
  for (const char* url :
       {"https://Example.com:443/site/", "https://Example.com:443/site/index.html",
        "https://Example.com:443/site/a/index.htm", "https://Example.com:443/site/myindex.html",
        "https://Example.com:443/site/a%20b/c.pdf", "https://elsewhere.example/index.html"}) {
    EXPECT_EQ(checks.Comparable(url), ComparableUrl(url)) << url;
  }
}

}  // namespace
}  // namespace crear

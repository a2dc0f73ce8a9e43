/*
 * Checks which changes to a page alter its digest and which leave it alone. Built makes whole
 * pages from a build id, head tags, main content and footer items, so that a case can vary one of
 * them and compare the result of DigestOfPage with that of a base page. ContentTextOfPage goes one
 * step lower and shows the text taken as the page's content, which is how the choice between main
 * element, articles and body is tested.
 */
#include "engine/pages/content_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/pages/html_parse.h"
#include "engine/pages/page_head.h"

namespace crear {
namespace {

// The tree's root is handed to the callback alone, so the text is taken there and carried out
// through the captured string. What the parser reports in `bound` is not looked at.
std::string ContentTextOfPage(const std::string& html) {
  PageBound bound;
  std::string text;
  ParseHtml(html, bound, [&text](const GumboInternalNode* root) { text = ContentText(root); });
  return text;
}

// The digest is optional in what ReadPage returns and is dereferenced unchecked, so the flag that
// asks for it must stay set.
Digest DigestOfPage(const std::string& html) {
  return *ReadPage(html, PageReads{.digest = true}).digest;
}

// A page as a generator builds it: `head` after its frame's assets, `main` between its
// header and its footer.
std::string Built(const std::string& build, const std::string& head, const std::string& main,
                  const std::string& footer = "<li><a href=/a>A</a></li>") {
  // The build id lands in five places: the stylesheet's name, the generator meta, the header's
  // text, the aside and the script's name. Changing "1" to "2" thus alters all of them and leaves
  // the main element as it was.
  return "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Post</title>"
         "<link rel=stylesheet href=/css/site." +
         build + ".css><meta name=generator content='Hugo " + build + "'>" + head +
         "</head><body><header><nav><a href=/>Home</a></nav>Built " + build + "</header><main>" +
         main + "</main><aside>Recent: " + build + "</aside><footer><ul>" + footer +
         "</ul></footer><script src=/js/" + build + ".js></script></body></html>";
}

TEST(ContentDigestTest, WhatNoReaderReadsAsThePageCountsForNothing) {
  const std::string main = "<h1>Title</h1><p>Some <em>text</em>.</p><img src=/i.png alt=Pic>";
  const Digest digest = DigestOfPage(Built("1", "", main));
  // Each row is a page that must digest like the base page, although its bytes differ.
  const struct {
    const char* what;
    std::string page;
  } same[] = {
      {"the frame, its assets and a build id", Built("2", "", main, "<li>B</li><li>C</li>")},
      {"markup and white space",
       Built("1", "",
             "<h1 class=x>Title</h1>\n  <p>Some   <b>text</b>.</p>\n<img alt=Pic src=/i.png>")},
      {"comments", Built("1", "", "<!-- a -->" + main + "<!-- b -->")},
      {"a link whose rel holds canonical inside another word",
       Built("1", "<link rel=noncanonical href=/c>", main)},
      {"a query on an image",
       Built("1", "", "<h1>Title</h1><p>Some <em>text</em>.</p><img src=/i.png?v=77 alt=Pic>")},
      {"what inside the content is no reading",
       Built("1", "",
             main + "<nav><a href=/x>x</a></nav><aside>y</aside><script>1</script>"
                    "<style>p{}</style><noscript>z</noscript><template>t</template>")},
      {"the structured data's dates",
       Built("1",
             "<script type=application/ld+json>{\"dateModified\": \"2026-01-01\", "
             "\"uploadDate\": \"x\", \"dateCreated\": 1}</script>",
             main)},
  };
  // A data block whose only key is a date still leaves an empty object behind, which may digest
  // differently from a page with no block at all. The last row, with three other date keys, is
  // meant to match this page.
  const Digest with_data = DigestOfPage(Built(
      "1", "<script type=application/ld+json>{\"dateModified\": \"2020-01-01\"}</script>", main));
  for (const auto& c : same) {
    const Digest other = DigestOfPage(c.page);
    // Either base will do, since the rows without structured data match the first and the dates
    // row may match the second.
    EXPECT_TRUE(other == digest || other == with_data) << c.what;
  }
  // Without its dates the first block is {"a": 1, "b": {}}, the same data as the second. The
  // digests agree, so neither the order of keys nor the white space counts, and a date is dropped
  // inside a nested object too.
  EXPECT_EQ(DigestOfPage(Built("1",
                               "<script type=application/ld+json>{\"a\": 1, \"datePublished\": "
                               "\"x\", \"b\": {\"dateModified\": \"y\"}}</script>",
                               main)),
            DigestOfPage(Built(
                "1", "<script type='application/ld+json'>{ \"b\": {}, \"a\": 1 }</script>", main)));
}

TEST(ContentDigestTest, WhatAReaderOrACrawlerReadsCounts) {
  const std::string main = "<p>Text.</p><a href=/next>next</a><img src=/i.png alt=Pic>";
  const Digest digest = DigestOfPage(Built("1", "", main));
  // Each row changes one thing against the base page. In the srcset row src stays /i.png, but
  // /i2.png at 2x is larger than src at 1x and takes its place.
  const struct {
    const char* what;
    std::string page;
  } other[] = {
      {"the text", Built("1", "", "<p>Text!</p><a href=/next>next</a><img src=/i.png alt=Pic>")},
      {"a link's target",
       Built("1", "", "<p>Text.</p><a href=/last>next</a><img src=/i.png alt=Pic>")},
      {"an image", Built("1", "", "<p>Text.</p><a href=/next>next</a><img src=/j.png alt=Pic>")},
      {"an image's alt",
       Built("1", "", "<p>Text.</p><a href=/next>next</a><img src=/i.png alt=Pix>")},
      {"the largest candidate",
       Built("1", "",
             "<p>Text.</p><a href=/next>next</a><img src=/i.png srcset='/i2.png 2x' alt=Pic>")},
      {"the title",
       [&] {
         // "<title>Post" is 11 characters long, and swapping two letters keeps that length, so the
         // order of the letters is all that differs.
         std::string page = Built("1", "", main);
         page.replace(page.find("<title>Post"), 11, "<title>Pots");
         return page;
       }()},
      {"the description", Built("1", "<meta name=description content=About>", main)},
      {"the canonical", Built("1", "<link rel=canonical href=/c>", main)},
      {"the robots meta", Built("1", "<meta name=robots content=noindex>", main)},
      {"an alternate", Built("1", "<link rel=alternate hreflang=ca href=/ca/>", main)},
      {"the structured data",
       Built("1", "<script type=application/ld+json>{\"name\": \"x\"}</script>", main)},
  };
  for (const auto& c : other) EXPECT_NE(DigestOfPage(c.page), digest) << c.what;
}

TEST(ContentDigestTest, TheMainContentIsTheMainElementElseTheArticlesElseTheBodyLessItsFrame) {
  // Wraps a body in a bare page and returns its content text in a form that can be compared with a
  // literal.
  const auto text = [](const std::string& body) {
    std::string content = ContentTextOfPage("<html><head></head><body>" + body + "</body></html>");
    // Only the content's text, without the parts' separators.
    std::string readable;
    for (char c : content) {
      // A NUL separates the parts of the content. Shown as "|", it makes visible where a part
      // starts; in the results below an "M" then leads each piece of main content.
      if (c == '\0') {
        readable += '|';
      } else {
        readable += c;
      }
    }
    return readable;
  };
  // The div with role=main comes first and wins over the later main element. The white space at
  // its edges is dropped, while the space between "in" and "side" stays.
  EXPECT_EQ(text("<p>out</p><div role=main> in <b>side</b> </div><main>second</main>"),
            "|Min side");
  // The inner article is read as part of the outer one and gets no part of its own, so "inner"
  // appears once. The paragraphs outside the articles are left out.
  EXPECT_EQ(
      text(
          "<p>out</p><article>one<article>inner</article></article><p>x</p><article>two</article>"),
      "|Mone inner|Mtwo");
  // With neither main nor article the body is read, less header, footer and the four roles that
  // mark the same kind of frame.
  EXPECT_EQ(text("<header>h</header><div role=banner>b</div><div role=navigation>n</div>"
                 "<p>body</p><div role=complementary>c</div><div role=contentinfo>i</div>"
                 "<footer>f</footer>"),
            "|Mbody");
}

}  // namespace
}  // namespace crear

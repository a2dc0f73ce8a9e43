/*
 * Holds the one-pass page reader to the answers of the reader that builds the HTML tree, which
 * serves as the reference. StreamPage and StreamPageHead either give a reading or an empty result,
 * meaning they gave up; ReadPage and ReadPageHead must match the tree reader in both cases. The
 * tables therefore come in two kinds, pages the pass must take and pages it must decline, and a
 * page moves between them when the pass learns or loses a shape. Tests share no state. Only a few
 * results are pinned to literal values; the others rest on the two readers agreeing.
 */
#include "engine/pages/page_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/pages/page_head.h"
#include "tests/support/page_reading.h"

namespace crear {
namespace {

using testing::Described;

// One row of a test table. A page is usually the smallest markup that brings out a single parsing
// rule, often with elements left unclosed on purpose.
struct Page {
  // Goes into SCOPED_TRACE, so a failure names its page; without it every row of a table would
  // fail at the same line with nothing to tell them apart.
  const char* what;
  // A std::string rather than a pointer, so that a row can be built at run time or be given an
  // explicit length and hold NUL bytes.
  std::string html;
};

// The pass must read what the tree reads; on these shapes it does so on its own.
TEST(PageStreamTest, ReadsWhatTheTreeReadsOnThePagesItTakes) {
  // An ordinary whole page, with links, media and JSON-LD in their usual places and text outside
  // ASCII. The other rows each single out one odd shape, so a failure here points to something
  // basic.
  const std::string generator_page =
      "<!DOCTYPE html>\n<html lang=\"ca\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Pàgina 5</title>\n<link rel=\"canonical\" href=\"/p5.html\">\n"
      "<link rel=\"alternate\" hreflang=\"es\" href=\"/es/p5.html\">\n"
      "<meta property=\"og:image\" content=\"/og.jpg\">\n"
      "<script type=\"application/ld+json\">{\"dateModified\": \"2026-12-01\"}</script>\n"
      "</head>\n<body>\n<nav><a href=\"/\">Inici</a></nav>\n<main><h1>P5</h1>\n"
      "<figure><img src=\"a.jpg\" srcset=\"a.jpg 1x, a-2x.jpg 2x\" alt=\"\"><figcaption>a"
      "</figcaption></figure>\n<p>Text <em>amb</em> <a href=\"b.html\">enllaç</a>.</p>\n"
      "<picture><source srcset=\"c.webp 800w\" type=\"image/webp\"><img src=\"c.jpg\" "
      "alt=\"c\"></picture>\n<video src=\"v.mp4\" poster=\"v.jpg\" title=\" Vídeo \">"
      "</video>\n</main>\n<footer>©</footer>\n</body>\n</html>\n";
  // Many rows turn on one element landing on the right side of a border. After </head> a meta
  // still goes into the head, but after <p> the body has begun and the same meta no longer counts.
  // In the overlong row the bytes E0 80 BC would decode to 3C, the sign <, if such forms were
  // accepted, and the reader would then see a second img with b.png.
  const Page pages[] = {
      {"a generator's page", generator_page},
      {"tags in capitals", "<HTML LANG=en><HEAD><TITLE>T</TITLE></HEAD><BODY><IMG SRC=a.png>"},
      {"the head's elements after its end go into it",
       "<head></head><meta name=description content=d><link rel=canonical href=/c>"},
      {"after the body has begun they do not", "<p>x<meta name=description content=d>"},
      {"text ends the head", "<title>t</title>x<meta name=description content=d>"},
      {"a noscript in the head holds head elements",
       "<noscript><meta name=description content=n></noscript><title>t</title>"},
      {"an image in a head's noscript ends the head", "<noscript><img src=n.png></noscript>"},
      {"a noscript in the body is read", "<body><noscript><img src=n.png></noscript>"},
      {"a template is inert, in the head and the body",
       "<template><meta name=description content=t></template><body>"
       "<template><img src=t.png><template></template><img src=u.png></template>"
       "<img src=v.png>"},
      {"a picture's image inside a div is its own",
       "<picture><div><img src=d.png></div><source srcset=s.webp></picture>"},
      {"a picture's last img says whether it is decoration",
       "<picture><img src=a.png alt=''><img src=b.png alt=b></picture>"},
      {"an end tag the parser does not know closes a picture",
       "<picture><img src=a.png></x-y><img src=b.png>"},
      {"a block inside a picture is not closed by the picture's end",
       "<picture><div></picture><img src=a.png></div></picture><img src=b.png>"},
      {"a video's first source with a src",
       "<video><source src=''><source src='  '><source src=v.mp4><source src=w.mp4></video>"},
      {"a source inside a div is not the video's", "<video><div><source src=v.mp4></div>"},
      {"SVG's own images are none, an img leaves SVG",
       "<svg><title>i</title><image href=s.png /><video src=s.mp4></video></svg>"
       "<svg><g><img src=out.png><video src=v.mp4>"},
      {"a font with a colour leaves SVG, one without does not",
       "<svg><font><video src=a.mp4></video></font><font color=red><video src=b.mp4>"},
      {"references in titles and values",
       "<title>A &amp; B &eacute;&notin; &#x27;&#128;&#0; &nbsp</title>"
       "<meta name=description content='&lt;&copy=&copy;&notit;&amp'>"
       "<body><img src='a.png?x=1&y=2&amp;z&#61;3'>"},
      {"UTF-8's overlong forms spell nothing", "<img src=a.png>\xe0\x80\xbcimg src=b.png>"},
      {"carriage returns, NULs and bytes that are no UTF-8",
       "<title>a\r\nb\rc</title><body><img src='a\rb\r\nc\0d\xff\xc3(\x01.png'>"},
      {"a script's comment hides its end tag",
       "<script>var s = '<!--<script>'; </script> still script --></script>"
       "<meta name=description content=after>"},
      {"comments of every shape",
       "<!--><meta name=description content=a><!---><!-- <img src=x.png> -- --!>"
       "<!-- --><body><!-- <img src=y.png> --><img src=z.png>"},
      {"raw text holds no tags",
       "<body><textarea><img src=a.png></textarea><xmp><img src=b.png></xmp>"
       "<iframe><img src=c.png></iframe><style><img src=d.png></style>"
       "<title><img src=e.png></title><img src=f.png>"},
      {"implied ends of lists and paragraphs",
       "<picture><p>x<div>y</div><img src=a.png></picture>"
       "<ul><li><picture><li><img src=b.png></ul><dl><dt><picture><dd><img src=c.png>"},
      {"formatting closed in order", "<p><b><i>x</i></b><picture><b>y</b><img src=a.png>"},
      {"a repeated attribute with a value: the first stands",
       "<img src=a.png src=b.png alt=x alt=''>"},
      {"the html element's lang from its first tag only",
       "<!-- c --><html lang=ca><head></head><html lang=es>"},
      {"no lang where the html element came before its tag", "x<html lang=ca>"},
      {"a tag cut off by the end is none", "<title>t</title><body><img src=a.png><img src='b"},
      {"a self-closed picture stays open", "<picture/><img src=a.png>"},
      {"an image element is an img", "<body><image src=a.png>"},
      {"a second form is dropped", "<form><picture><form></picture><img src=a.png>"},
      {"headings close headings", "<h1><picture><h2><img src=a.png>"},
      {"menuitem stays in the head, not after it",
       "<menuitem><base href=/a/><head></head><menuitem><base href=/b/>"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    const std::optional<PageHead> stream = StreamPage(page.html, {.media = true});
    // An assertion, not an expectation, because the next line dereferences the optional. It leaves
    // the whole test, so the rows after a declined page are not run.
    ASSERT_TRUE(stream);
    EXPECT_EQ(Described(*stream), Described(ReadPageByTree(page.html, {.media = true})));
    // The same page again with the digest asked for as well, since the pass may decline for a
    // digest what it takes for media alone. No check for an empty result is needed here: an empty
    // optional never equals a PageHead, so giving up fails the comparison.
    const PageReads both{.media = true, .digest = true};
    EXPECT_EQ(StreamPage(page.html, both), ReadPageByTree(page.html, both));
  }
}

// The content's digest, made as the elements come, is the one the tree gives.
TEST(PageStreamTest, DigestsTheContentAsTheTreeDoes) {
  // These rows settle which elements count as the content (a main, a role, the articles, or the
  // body without its frame) and what text is taken from them. The row with NULs passes its length,
  // 68, because a string made from a bare literal would end at the first NUL, after 23 characters,
  // and lose the SVG part.
  const Page pages[] = {
      {"the first main", "<header>h</header><main><p>a</p></main><main>b</main><footer>f"},
      {"a main by its role, an SVG one too", "<div role=main>a</div>x<svg role=main>b</svg>"},
      {"a main after articles", "<article>a</article><main>b</main>"},
      {"the outermost articles", "<article>a<article>b</article></article>c<article>d"},
      {"the body less its frame",
       "<header>h</header><nav>n</nav><p>a<aside>s</aside></p><div role=banner>x</div>"
       "<footer>f</footer><span role=contentinfo>y</span>z"},
      {"what no reader reads, inside the content",
       "<main>a<nav>b</nav><script>c</script><style>d</style><noscript>e</noscript>"
       "<template>f</template><header>g</header></main>"},
      {"links, images and pictures",
       "<main><a href=/x>link</a><area href=/y><img src='/a.png?v=1' alt=A>"
       "<picture><source srcset='b.webp 800w'><img src=b.png alt=B><img src=c.png></picture>"
       "<picture>empty</picture><svg><picture><source srcset='s.webp 9w'></picture></svg>"},
      {"lines broken by blocks", "<main><h1>A</h1><p>B</p>C<br>D<hr>E<div>F</div>G</main>"},
      {"text before the body and NULs",
       std::string("<title>t</title>  text \0 more<svg><text>\0</text><desc>\0</desc></svg>", 68)},
      {"raw text in the body",
       "<main><textarea>a &amp; b</textarea><xmp>&amp;</xmp>"
       "<title>t</title><iframe>i</iframe></main>"},
      {"an empty p and a br of end tags", "<main>a</p>b</br>c</main>"},
      {"an applet closes over a marquee", "<applet><noscript><marquee></applet>x"},
      {"the text before a form's end goes after the form, but before a comment",
       "<main><form><p>a</p>b</form>c<form>d<!-- e --></form>f</main>"},
      {"an img of a picture is the picture's, even as the main",
       "<picture><img role=main src=a.png></picture>"},
      {"the head's parts",
       "<title>T</title><meta name=description content=D><meta name=robots content=noindex>"
       "<link rel=canonical href=/c><link rel=alternate hreflang=es href=/es/>"
       "<script type=application/ld+json>{\"b\": 1, \"dateModified\": 2, \"a\": 3}"
       "</script><noscript><meta name=robots content=x></noscript>"},
      {"a page of a head alone", "<title>t</title>"},
      {"nothing", ""},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    // Asks for the digest alone and then together with the media, so that collecting images along
    // the way cannot change what goes into the digest unnoticed.
    for (const PageReads reads :
         {PageReads{.digest = true}, PageReads{.media = true, .digest = true}}) {
      const std::optional<PageHead> stream = StreamPage(page.html, reads);
      ASSERT_TRUE(stream);
      EXPECT_EQ(Described(*stream), Described(ReadPageByTree(page.html, reads)));
    }
  }
}

// Where the digest would read what the tokens do not hand on, the pass gives up.
TEST(PageStreamTest, GivesTheTreeTheDigestsOnlyTheTreeMakes) {
  // A CDATA section inside SVG, and a body tag that brings a role after the body has already begun
  // and a main has been read.
  for (const char* html : {"<svg><![CDATA[text]]></svg>", "<main>a</main><body role=main>"}) {
    SCOPED_TRACE(html);
    EXPECT_FALSE(StreamPage(html, {.digest = true}));
    // The same page is taken when only media is asked for: giving up depends on what is to be
    // read, not on the page alone.
    EXPECT_TRUE(StreamPage(html, {.media = true}));
    EXPECT_EQ(ReadPage(html, {.digest = true}), ReadPageByTree(html, {.digest = true}));
  }
}

// Where the pass would need the tree, it gives up, and ReadPage reads the tree.
TEST(PageStreamTest, GivesTheTreeThePagesOnlyTheTreeReads) {
  // In these shapes the tree's order or nesting departs from the order of the tags. In the table
  // row, the img between </tr> and </table> is moved by the HTML parsing rules to before the
  // table, so the tree meets b.png before a.png while the tags come a.png first.
  const Page pages[] = {
      {"a table", "<table><tr><td><img src=a.png></td></tr><img src=b.png></table>"},
      {"a select", "<select><img src=a.png></select>"},
      {"MathML", "<math><mi><img src=a.png>"},
      {"formatting closed out of order", "<b><p>x</b><picture><img src=a.png>"},
      {"formatting closed by another's end", "<p><b>x</p><picture><img src=a.png>"},
      {"a link inside a link", "<a href=1><a href=2><img src=a.png>"},
      {"HTML inside SVG", "<svg><foreignObject><picture><img src=a.png>"},
      {"an SVG end tag with a blank", "<svg></svg ><video src=v.mp4>"},
      {"an empty end tag", "<picture></><img src=a.png>"},
      {"a vertical tab in a name", "<picture\v><img src=a.png><img src=b.png>"},
      {"a form closed inside another element", "<form><picture></form><img src=a.png>"},
      {"a reference where the head may still go on", "<title>t</title>&#32;<meta name=a>"},
      {"SVG in a template", "<template><svg><template><img></template><title>a"},
      {"plaintext", "<plaintext><img src=a.png>"},
      {"a frameset", "<head></head><frameset>"},
      {"ruby", "<ruby><rt><img src=a.png>"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    // Pins the giving up itself. If the pass starts to handle one of these shapes, this fails
    // although the reading may be right, and the row then belongs in the table of pages it takes.
    EXPECT_FALSE(StreamPage(page.html, {.media = true}));
    // Checks the fallback from the caller's side: a declined page must still come back from
    // ReadPage with the tree's reading.
    EXPECT_EQ(Described(ReadPage(page.html, true)),
              Described(ReadPageByTree(page.html, {.media = true})));
  }
}

// A head read up to the body's first token is the one the parser's prefixes give; where it
// is not known whole so, the prefixes are parsed.
TEST(PageStreamTest, ReadsHeadsAsTheParsersPrefixesDo) {
  std::string deep = "<title>t</title>";
  // The first div already begins the body, so the head is known whole there and the other 599 must
  // not matter to a reading of the head.
  for (int i = 0; i < 600; ++i) deep += "<div>";
  // Each page shows the body's start before it ends, which is what lets the pass be sure of the
  // head. In the third row the bare text begins the body, so the robots meta behind it is no
  // longer in the head.
  const Page taken[] = {
      {"a generator's head",
       "<!DOCTYPE html><html lang=ca><head><title>T</title>"
       "<meta name=robots content=noindex><link rel=canonical href=/c>"
       "<meta http-equiv=refresh content='0; url=/n'></head><body>x"},
      {"a head whose end hides in a comment and a script",
       "<head><!-- </head> --><script>'</head>'</script><base href=/b/></head><p>"},
      {"no head tags, the body begun by text",
       "<title>t</title>text<meta name=robots content=none>"},
      {"the body begun by a tag the head cannot hold",
       "<meta property=og:image content=/o.png><img>"},
      {"the body past deep nesting", deep},
  };
  for (const Page& page : taken) {
    SCOPED_TRACE(page.what);
    // Without this check the comparison below could pass by way of the prefixes alone, and the
    // pass would go untested.
    EXPECT_TRUE(StreamPageHead(page.html));
    EXPECT_EQ(ReadPageHead(page.html), ReadPageHeadByTree(page.html));
  }
  std::string bound_first = "<head>";
  // Each noscript is closed again, so the page grows in elements and not in depth. One round is 44
  // bytes, which puts the canonical link 26,406 bytes into the page.
  for (int i = 0; i < 600; ++i) bound_first += "<noscript><meta name=a content=b></noscript>";
  bound_first += "<link rel=canonical href=/late>";
  std::string many = "<head><meta";
  // Gives one meta tag 300 distinct attributes, a0 to a299; repeated names would be dropped as
  // duplicates and the tag would stay small.
  for (int i = 0; i < 300; ++i) many += " a" + std::to_string(i) + "=v";
  many += "><title>t</title><body>";
  // In the first row no token of the body ever comes, so the head's end is never seen. In the
  // last, &#32; is a space, which leaves the head open, while other text would end it; the pass
  // does not decide between the two.
  const Page left[] = {
      {"a head that never ends", "<title>t</title><meta name=description content=d>"},
      {"a tag of many attributes before the body", many},
      {"a reference that may be white space",
       "<title>t</title>&#32;<meta name=robots content=none>"},
  };
  for (const Page& page : left) {
    SCOPED_TRACE(page.what);
    // substr clamps its count, so a page shorter than the limit is passed whole. The view points
    // into page.html, which outlives the call.
    EXPECT_FALSE(StreamPageHead(std::string_view(page.html).substr(0, kPageHeadLimit)));
    EXPECT_EQ(ReadPageHead(page.html), ReadPageHeadByTree(page.html));
  }
  // Kept out of both tables because only the agreement is checked here, not whether the pass took
  // the page or gave up.
  EXPECT_EQ(ReadPageHead(bound_first), ReadPageHeadByTree(bound_first));
  // Little-endian UTF-16 after its byte order mark FF FE: every ASCII character is followed by a
  // zero byte, so the array's size has to give the length.
  static constexpr char kUtf16[] = "\xff\xfe<\0t\0i\0t\0l\0e\0>\0T\0<\0/\0t\0i\0t\0l\0e\0>\0x\0";
  // The subtraction drops only the terminator the compiler adds; the written \0 after x is half of
  // that character and stays. That makes 2 + 17 * 2 = 36 bytes.
  const std::string utf16(kUtf16, sizeof kUtf16 - 1);
  // A literal value, since two readers that both failed to decode the page would still agree with
  // each other on the next line.
  EXPECT_EQ(ReadPageHead(utf16).title, "T");
  EXPECT_EQ(ReadPageHead(utf16), ReadPageHeadByTree(utf16));
}

// The one reading that differs from the tree's, by choice: an attribute named twice, the
// second time with no value, is dropped, and the next attribute keeps its own name. The tree
// (gumbo 0.10) gives the next attribute the dropped one's name before its own.
TEST(PageStreamTest, AnAttributeNamedTwiceLeavesTheNextItsName) {
  // Split so that the two readings differ visibly: the tree joins the dropped hr to ef and gets
  // href, while the pass keeps an attribute named ef, which means nothing on a link. The img does
  // the same with al and t, which would join to alt.
  const std::string html = "<link rel=canonical hr hr ef=/x><body><img al al t src=a.png>";
  const PageHead read = ReadPage(html, true);
  EXPECT_FALSE(read.canonical);
  // Dropping the second al must not disturb the attributes after it: src is still read.
  EXPECT_EQ(read.images, std::vector<std::string>{"a.png"});
  // Pins the tree's differing answer too, so that a parser which stops joining the names shows up
  // here and the exception can be reconsidered.
  EXPECT_EQ(ReadPageByTree(html, {.media = true}).canonical, "/x");
}

// The parser's bound (BoundForParser) cuts both readings at the same tag.
TEST(PageStreamTest, ReadsAsFarAsTheParserWould) {
  std::string html = "<title>t</title><body><img src=a.png>";
  // The divs are never closed, so each one nests a level deeper and the last image lies below 600
  // of them.
  for (int i = 0; i < 600; ++i) html += "<div>";
  html += "<img src=b.png>";
  const PageHead stream = ReadPage(html, true);
  EXPECT_EQ(Described(stream), Described(ReadPageByTree(html, {.media = true})));
  // The cut has to fall at the same tag with a digest asked for as well, or the two digests would
  // cover different stretches of the page.
  const PageReads both{.media = true, .digest = true};
  EXPECT_EQ(ReadPage(html, both), ReadPageByTree(html, both));
  // Shows that the bound was really reached; if it were raised past this depth, the comparisons
  // above would still pass and prove nothing about the cut.
  ASSERT_TRUE(stream.cut);
  // a.png comes before the nesting and is kept; b.png lies past the cut and must be missing.
  EXPECT_EQ(stream.images, std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace crear

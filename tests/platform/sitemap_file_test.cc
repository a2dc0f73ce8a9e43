/*
 * Checks how a sitemap's path is joined, how its bytes become text and how that text becomes bytes
 * again. Decoding yields the text together with the encoding it was found in, and passing that
 * encoding back when saving is what keeps a file in its own encoding. Separate conversions give
 * the line ends used in the pane and those used in the file.
 */
#include "platform/sitemap_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include <gtest/gtest.h>

namespace crear {
namespace {

// Blanks around the folder are trimmed, and at most one leading slash of the file name merges with
// the separator. So "//sitemap.xml" keeps one slash of its own after the join, and an empty or
// blank folder yields a path at the root.
TEST(SitemapFileTest, BuildCorrectPathJoinsWithOneSeparator) {
  const struct {
    const char* folder;
    const char* file;
    const char* path;
  } cases[] = {
      {"/srv/web", "sitemap.xml", "/srv/web/sitemap.xml"},
      {" /srv/web/ ", "/sitemap.xml", "/srv/web/sitemap.xml"},
      {"", "sitemap.xml", "/sitemap.xml"},
      {"   ", "sitemap.xml", "/sitemap.xml"},
      {"/srv/web", " /sitemap.xml", "/srv/web//sitemap.xml"},  // the blank hides the "/"
      {"/srv/web", "//sitemap.xml", "/srv/web//sitemap.xml"},
      {"\t/srv/web", "sitemap.xml", "\t/srv/web/sitemap.xml"},  // only blanks are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(BuildCorrectPath(c.folder, c.file), c.path) << c.folder;
}

// A line end is added only where the text lacks one: "a" gains CR LF, while text that already ends
// in two of them keeps both.
TEST(SitemapFileTest, SavedBytesEndWithExactlyOneLineEnd) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"", "\r\n"},
      {"a", "a\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\r\n\r\n", "a\r\n\r\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSitemapFile(c.text, TextEncoding::kUtf8), c.bytes) << c.text;
  }
}

// A leading mark is removed from the text and remembered in the encoding. Otherwise the whole
// input must be valid UTF-8, or every byte is read as Windows-1252. In the stray-byte case, C3 A9
// therefore becomes two characters, C3 83 and C2 A9, instead of staying one.
TEST(SitemapFileTest, LoadedTextIsUtf8WithOrWithoutItsMarkOrElseWindows1252) {
  const struct {
    std::string bytes;
    std::string text;
    TextEncoding encoding;
  } cases[] = {
      {"a,b\r\n \"q\"\r\n", "a,b\r\n \"q\"\r\n", TextEncoding::kUtf8},
      {"caf\xC3\xA9 \xE2\x80\x99", "caf\xC3\xA9 \xE2\x80\x99", TextEncoding::kUtf8},
      {"\xEF\xBB\xBFmark", "mark", TextEncoding::kUtf8WithMark},
      {"caf\xE9 \x92\x80", "caf\xC3\xA9 \xE2\x80\x99\xE2\x82\xAC", TextEncoding::kWindows1252},
      // UTF-8 but for one stray byte: every byte is read as Windows-1252.
      {"caf\xC3\xA9 \xFF", "caf\xC3\x83\xC2\xA9 \xC3\xBF", TextEncoding::kWindows1252},
      {"", "", TextEncoding::kUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodedText decoded = DecodeSitemapFile(c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.encoding, c.encoding);
  }
}

// Bytes survive the round trip apart from line ends, where a lone CR or LF becomes CR LF. That
// includes 81, 8D, 8F, 90 and 9D, to which Windows-1252 assigns no character, and the separators
// U+2028 and U+2029, which are not treated as line ends here.
TEST(SitemapFileTest, LoadThenSaveGivesBackTheBytesWithCrLfLineEnds) {
  const struct {
    std::string bytes;
    std::string saved;
  } cases[] = {
      {"caf\xC3\xA9 \xFF\r\n", "caf\xC3\xA9 \xFF\r\n"},
      {"\xEF\xBB\xBF<?xml?>\r\n", "\xEF\xBB\xBF<?xml?>\r\n"},
      {"\xE2\x80\xA8 \xE2\x80\xA9 \xEF\xB7\x90\r\n", "\xE2\x80\xA8 \xE2\x80\xA9 \xEF\xB7\x90\r\n"},
      {"lone\rcr\nlf\r\ncrlf", "lone\r\ncr\r\nlf\r\ncrlf\r\n"},
      {"cut \xE2\x80", "cut \xE2\x80\r\n"},  // a cut-off sequence: Windows-1252 throughout
      {"\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D\r\n"},
      {"", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodedText decoded = DecodeSitemapFile(c.bytes);
    EXPECT_EQ(EncodeSitemapFile(decoded.text, decoded.encoding), c.saved);
  }
}

// A character the code page lacks becomes a numeric reference in text and attribute values, where
// an XML reader resolves it. Comments, processing instructions, CDATA sections and names do not
// resolve references, so it becomes "?" there. The expected "?\x3F>" spells two question marks and
// ">", which written plainly would form a trigraph.
TEST(SitemapFileTest, AWindows1252FileStaysWindows1252AndKeepsWhatItCannotHoldAsReferences) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80\r\n"},
      {"\xE2\x82\xAC \xE2\x86\x92", "\x80 &#x2192;\r\n"},  // text: a reference
      {"<a href='\xE2\x86\x92' b=\"\xF0\x9F\x98\x80\"/>",
       "<a href='&#x2192;' b=\"&#x1F600;\"/>\r\n"},
      {"<!-- \xE2\x86\x92 --><b/>\xE2\x86\x92", "<!-- ? --><b/>&#x2192;\r\n"},  // not in comments
      {"<?pi \xE2\x86\x92?>\xC3\xA9", "<?pi ?\x3F>\xE9\r\n"},
      {"<![CDATA[\xE2\x86\x92]]>\xE2\x86\x92", "<![CDATA[?]]>&#x2192;\r\n"},
      {"<\xE2\x86\x92/>", "<?/>\r\n"},  // nor in a name
      {"\xC2\x80", "&#x80;\r\n"},       // no byte of the code page holds U+0080
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSitemapFile(c.text, TextEncoding::kWindows1252), c.bytes) << c.text;
  }

  // An XML reader gets back what the pane held.
  const std::string text =
      "<?xml version='1.0' encoding='windows-1252'?>\r\n<urlset a='\xC3\xA9\xE2\x86\x92'>"
      "<loc>http://x.example/\xC3\xA9\xE2\x82\xAC\xE2\x86\x92\xF0\x9F\x98\x80</loc>"
      "<!-- \xE2\x86\x92 --></urlset>";
  // The declaration in the text names windows-1252, so the parser decodes the saved bytes by that
  // code page before it resolves the references.
  const std::string bytes = EncodeSitemapFile(text, TextEncoding::kWindows1252);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                    XML_PARSE_NONET),
      xmlFreeDoc);
  ASSERT_TRUE(doc);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // libxml2 returns a newly allocated string here and from xmlNodeGetContent, and the caller has
  // to release each with xmlFree.
  xmlChar* attribute = xmlGetProp(root, reinterpret_cast<const xmlChar*>("a"));
  EXPECT_STREQ(reinterpret_cast<const char*>(attribute), "\xC3\xA9\xE2\x86\x92");
  xmlFree(attribute);
  // The first child is loc itself, because the text has no white space between the two tags that
  // could form a text node.
  xmlChar* loc = xmlNodeGetContent(root->children);
  EXPECT_STREQ(reinterpret_cast<const char*>(loc),
               "http://x.example/\xC3\xA9\xE2\x82\xAC\xE2\x86\x92\xF0\x9F\x98\x80");
  xmlFree(loc);
}

TEST(SitemapFileTest, PaneLineEnds) {
  const struct {
    std::string text;
    std::string pane;
  } cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\nb", "a\nb"},
      {"a\r\r\nb", "a\n\nb"},
      {"\xE2\x80\xA8", "\xE2\x80\xA8"},
  };
  // CR LF counts as one line end and a lone CR as another, so "a\r\r\nb" gives two line feeds.
  for (const auto& c : cases) EXPECT_EQ(PaneText(c.text), c.pane) << c.text;
  // Unlike PaneText, this direction also turns U+2028 and U+2029 into CR LF, while a cut-off E2 80
  // at the end passes through. The literal is split because a hex escape would otherwise take the
  // following c or d as another digit.
  EXPECT_EQ(CrLfText("a\nb\xE2\x80\xA8"
                     "c\xE2\x80\xA9"
                     "d\xE2\x80"),
            "a\r\nb\r\nc\r\nd\xE2\x80");
}

}  // namespace
}  // namespace crear

#include "engine/pages/html_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pages/char_refs.h"

namespace crear {
namespace {

// The tokens of `html` as text: "<name a=[v] b=[w]/>", "</name>", "'text'", "!" for a
// comment or doctype.
std::vector<std::string> Tokens(std::string_view html) {
  HtmlTokenizer tokenizer(html);
  HtmlToken token;
  std::vector<std::string> out;
  // Built by appending: GCC 12 at -O3 warns falsely of overlap in "<" + std::string(...).
  while (tokenizer.Next(token)) {
    std::string text;
    switch (token.kind) {
      case TokenKind::kStartTag:
        text.append("<").append(token.name);
        for (const TokenAttribute& attribute : token.attributes) {
          text.append(" ").append(attribute.name).append("=[").append(attribute.raw).append("]");
        }
        text.append(token.self_closing ? "/>" : ">");
        break;
      case TokenKind::kEndTag:
        text.append("</").append(token.name).append(">");
        break;
      case TokenKind::kText:
        text.append("'").append(token.text).append("'");
        break;
      case TokenKind::kComment:
      case TokenKind::kDoctype:
        text = "!";
        break;
    }
    out.push_back(std::move(text));
  }
  return out;
}

TEST(HtmlTokensTest, CutsTagsAsTheTokenizersStatesDo) {
  struct Case {
    const char* html;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"<IMG SRC=a.png Alt='b c' data-x=\"d>e\" checked>",
       {"<img SRC=[a.png] Alt=[b c] data-x=[d>e] checked=[]>"}},
      {"<img src = a.png/>", {"<img src=[a.png/]>"}},
      {"<img src=a.png />", {"<img src=[a.png]/>"}},
      {"<img/src=a/ alt=b>", {"<img src=[a/] alt=[b]>"}},
      {"<a href='x'title=y>", {"<a href=[x] title=[y]>"}},
      {"<a =b c>", {"<a =b=[] c=[]>"}},
      {"<a b=1 B=2 c=3>", {"<a b=[1] c=[3]>"}},  // the first of a name stands
      {"<p>x</p >y</p a=b>", {"<p>", "'x'", "</p>", "'y'", "</p>"}},
      {"a < b <3 </>c</ d>", {"'a '", "'< b '", "'<3 '", "'c'", "!"}},
      {"<!--><!---><!-- a -- b --!>x<!-- <p> -->", {"!", "!", "!", "'x'", "!"}},
      {"<!DOCTYPE html><?php x ?><!x>", {"!", "!", "!"}},
      {"<img src='a", {}},  // cut off by the end
      {"<img src=a", {}},
      {"<img", {}},
      {"x<", {"'x'", "'<'"}},
      {"</", {"'</'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(Tokens(c.html), c.tokens);
  }
  // A tag of many attributes drops a repeated name too.
  std::string many = "<a";
  std::string expected = "<a";
  for (int i = 0; i < 40; ++i) {
    many += " n" + std::to_string(i) + "=" + std::to_string(i);
    expected += " n" + std::to_string(i) + "=[" + std::to_string(i) + "]";
  }
  EXPECT_EQ(Tokens(many + " N3=x n39=y n40=z>"), std::vector<std::string>{expected + " n40=[z]>"});
  // A NUL that begins an attribute's name is dropped, as the parser drops it.
  EXPECT_EQ(Tokens(std::string_view("<a \0b=1>", 8)), std::vector<std::string>{"<a b=[1]>"});
}

TEST(HtmlTokensTest, RawTextRunsToItsOwnEndTag) {
  struct Case {
    RawText raw;
    const char* name;
    const char* html;  // what follows the start tag
    const char* text;
    const char* next;  // the first token after the end tag
  };
  const Case cases[] = {
      {RawText::kRcdata, "title", "a <b> </titl </title >x", "a <b> </titl ", "'x'"},
      {RawText::kRcdata, "title", "a</TITLE/>x", "a", "'x'"},
      {RawText::kRawtext, "style", "a</styles></style>x", "a</styles>", "'x'"},
      {RawText::kRawtext, "style", "a</style", "a</style", ""},
      {RawText::kScript, "script", "a<!--b</script>x", "a<!--b", "'x'"},
      {RawText::kScript, "script", "<!--<script></script>--></script>x", "<!--<script></script>-->",
       "'x'"},
      {RawText::kScript, "script", "<!--<script></script></script>x", "<!--<script></script>",
       "'x'"},
      {RawText::kScript, "script", "<!--<scripts></script>x", "<!--<scripts>", "'x'"},
      {RawText::kScript, "script", "<!-->x<script></script>y", "<!-->x<script>", "'y'"},
      {RawText::kScript, "script", "<!--<script>--></script>x", "<!--<script>-->", "'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    HtmlTokenizer tokenizer(c.html);
    EXPECT_EQ(tokenizer.ReadRaw(c.raw, c.name), c.text);
    HtmlToken token;
    const bool more = tokenizer.Next(token);
    std::string next;
    if (more) next.append("'").append(token.text).append("'");
    EXPECT_EQ(next, c.next);
  }
}

TEST(HtmlTokensTest, TextIsHandedOnAsTheParserDecodesIt) {
  struct Case {
    std::string raw;
    bool refs;
    std::string text;
  };
  const Case cases[] = {
      {"plain text", true, "plain text"},
      {"a\r\nb\rc\n", false, "a\nb\nc\n"},
      {std::string("a\0b", 3), false,
       "a\xef\xbf\xbd"
       "b"},
      {"\x01\x0b\x7f\t\f", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\t\f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false,
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // A byte that breaks a sequence is read again; a cut-off one at the end is one U+FFFD.
      {"\xff\xc3(\xc0\x80\xe2\x82", false,
       "\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      // Overlong forms, surrogates and past U+10FFFF are none.
      {"\xe0\x80\xbc\xed\xa0\x80\xf4\x90\x80\x80", false,
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc2\x85 \xef\xb7\x90", false, "\xef\xbf\xbd \xef\xbf\xbd"},  // C1 and a noncharacter
      {"a &amp; b&", true, "a & b&"},
      {"a &amp; b", false, "a &amp; b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const CharRefContext refs;
    std::string scratch;
    EXPECT_EQ(DecodedText(c.raw, c.refs ? &refs : nullptr, scratch), c.text);
  }
}

}  // namespace
}  // namespace crear

// HTML5's tokenizer, on its own: a page's start tags, end tags, text and comments, one at a
// time, as an HTML5 parser's tokenizer cuts them, with nothing built. Names and values are
// views of the page, decoded only when asked for (TokenValue). Time in proportion to the
// page; memory of one token. One tokenizer is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crear {

enum class TokenKind { kStartTag, kEndTag, kText, kComment, kDoctype };

struct TokenAttribute {
  std::string_view name;  // as written
  std::string_view raw;   // the value as written, without its quotes
  char quote = '\0';      // '"', '\'' or none
};

struct HtmlToken {
  TokenKind kind = TokenKind::kText;
  std::string_view name;  // a tag's name in ASCII lower case (the tokenizer's own text)
  bool self_closing = false;
  bool bare = false;                       // an end tag with nothing between its name and its ">"
  std::vector<TokenAttribute> attributes;  // of a start tag; a repeated name only the first
  std::string_view text;                   // a text's bytes, as written
};

// How the text of an element that holds raw text runs to its end tag: with character
// references (title, textarea), without (style, xmp, iframe, noembed, noframes), or as a
// script's, whose "<!--" can hide an end tag.
enum class RawText { kRcdata, kRawtext, kScript };

class HtmlTokenizer {
 public:
  explicit HtmlTokenizer(std::string_view html) : html_(html) {}

  // The next token; false at the end of the page. A tag cut off by the end is no token.
  bool Next(HtmlToken& token);

  // After the start tag of `name`: its text, to the end tag that closes it (read too and
  // dropped) or to the end of the page.
  std::string_view ReadRaw(RawText raw, std::string_view name);

  // Where the next token begins.
  std::size_t position() const { return at_; }

  // Whether "<![CDATA[" opens a section of text here, as it does in SVG and MathML.
  void set_cdata(bool cdata) { cdata_ = cdata; }

  // Whether the page so far held a CDATA section, which is no token.
  bool passed_cdata() const { return passed_cdata_; }
  // Whether the page so far held an empty end tag, "</>", which is no token.
  bool passed_empty_end_tag() const { return passed_empty_end_tag_; }
  // Whether a start tag so far named an attribute twice, the second time with no value (it
  // is dropped; a parser that keeps its name for the next attribute's reads otherwise).
  bool passed_repeated_bare_attribute() const { return passed_repeated_bare_attribute_; }

 private:
  bool ReadTag(std::size_t name_start, bool end, HtmlToken& token);
  // Whether no attribute of `token` so far is named `name`, case ignored.
  bool IsNewName(const HtmlToken& token, std::string_view name);
  std::size_t SkipTo(std::size_t from, std::string_view text) const;

  std::string_view html_;
  std::size_t at_ = 0;
  bool cdata_ = false;
  bool passed_empty_end_tag_ = false;
  bool passed_cdata_ = false;
  bool passed_repeated_bare_attribute_ = false;
  std::string name_;  // the last tag's name, lowered
  // The names' hashes of a tag of many attributes, and where each stands.
  std::unordered_multimap<std::uint64_t, std::size_t> names_;
};

// Whether `c` is white space to HTML's tokenizer (a carriage return becomes a line feed).
inline bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// `raw` as an HTML5 parser hands it on: carriage returns made line feeds, NUL and bytes that
// are no strict UTF-8, or code points HTML forbids, U+FFFD; character references decoded where
// `refs` says how (an attribute value's, an RCDATA text's). `scratch` holds the text where
// it differs from `raw`, and the answer views `raw` or `scratch`.
// With `drop_nul`, a NUL is dropped instead, as the body's text drops it.
std::string_view DecodedText(std::string_view raw, const struct CharRefContext* refs,
                             std::string& scratch, bool drop_nul = false);

// A token's attribute value, decoded into a new string of `scratch` where it must be (the
// answer lives as long as `scratch` does); none where the tag has no attribute `name`
// (lower case).
std::optional<std::string_view> TokenValue(const HtmlToken& token, std::string_view name,
                                           std::deque<std::string>& scratch);

}  // namespace crear

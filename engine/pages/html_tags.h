// Each tag name as HTML5's tree construction treats it, with the parser's own lists
// (gumbo 0.10, the tree that the pass over a page's tokens must read alike): which
// elements are void, special, formatting, and so on. Pure data, any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace crear {

// The elements that the pass over the tokens tells apart; every other name is kOther.
enum class HtmlTag : std::uint8_t {
  kOther,
  kA,
  kApplet,
  kBase,
  kBasefont,
  kBgsound,
  kBody,
  kBr,
  kButton,
  kDd,
  kDesc,
  kDt,
  kFont,
  kForeignObject,
  kForm,
  kFrameset,
  kHead,
  kHeading,
  kHtml,
  kImage,
  kImg,
  kLi,
  kLink,
  kMarquee,
  kMath,
  kMenuitem,
  kMeta,
  kNobr,
  kNoframes,
  kNoscript,
  kObject,
  kOption,
  kOptgroup,
  kP,
  kPicture,
  kScript,
  kSource,
  kStyle,
  kSvg,
  kTemplate,
  kTitle,
  kVideo,
};

namespace tag_flags {
// What a tag is to the tree's construction.
enum : std::uint16_t {
  kVoid = 1 << 0,        // never open
  kClosesP = 1 << 1,     // its start tag closes an open <p>
  kSpecial = 1 << 2,     // HTML's "special" elements
  kFormatting = 1 << 3,  // kept in the list of active formatting elements
  kBoundary = 1 << 4,    // an element's scope ends at it
  kGiveUp = 1 << 5,      // its start tag in the body needs the tree
  kImplied = 1 << 6,     // closed by "generate implied end tags"
  kIgnored = 1 << 7,     // its start tag in the body is dropped
  kRcdata = 1 << 8,      // its text is raw, with references
  kRawtext = 1 << 9,     // its text is raw, without
  kBreakout = 1 << 10,   // its start tag leaves SVG and MathML
  kBlockEnd = 1 << 11,   // its end tag closes it where it is in scope
  kUnknown = 1 << 12,    // a name the parser does not know
};

}  // namespace tag_flags

struct TagInfo {
  std::string_view name;
  HtmlTag tag;
  std::uint16_t flags;
};

// What `name` (a token's, in lower case) is; kOther and kUnknown for a name the parser
// does not know.
TagInfo LookupTag(std::string_view name);

}  // namespace crear

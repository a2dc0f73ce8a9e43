// A page's head, the images and videos of its body and the digest of its content, read in
// one pass over its tokens
// (HtmlTokenizer) with no tree: of HTML5's tree construction only what decides where each
// element goes (the head or the body, and its parent where that is a <picture> or a
// <video>). The answer is the one that ReadPage gives from the tree. Where a page takes a
// shape whose reading needs the tree itself (tables, <select>, MathML, a formatting
// element closed out of order, an SVG element holding HTML), the
// pass gives up and the caller parses the page whole. Any thread; time in proportion to
// the page, memory of one token and of what it reads.
#pragma once

#include <optional>
#include <string_view>

#include "engine/pages/page_head.h"

namespace crear {

// What ReadPage with `reads` reads of `html` (the bytes its parser is given), but `cut`;
// none where the pass gives up.
std::optional<PageHead> StreamPage(std::string_view html, PageReads reads);

// What ReadPageHead reads of `html` (its first kPageHeadLimit bytes, in UTF-8), read only up
// to the token that begins the body; none where the pass gives up, the page never reaches
// its body, or the parser's bound comes first.
std::optional<PageHead> StreamPageHead(std::string_view html);

}  // namespace crear

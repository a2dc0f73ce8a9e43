// Parsing a page as browsers and crawlers do (gumbo's HTML5 parser), bounded: no page costs
// time with the square of its length, nor memory past a few times its bytes. Each thread
// parses with an arena of its own; every call may run on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

struct GumboInternalNode;  // gumbo's GumboNode

namespace crear {

// How much of a page the parser is given: the whole, or the bytes before the tag that
// passed one of its bounds, and which.
struct PageBound {
  std::size_t length = 0;
  const char* why = nullptr;  // none: the whole page
  bool operator==(const PageBound&) const = default;
};

// The part of `html` that the parser reads: all of it, unless it nests elements more than
// 512 deep or holds a tag of more than 256 attributes (found by a rough tokenizer that
// skips comments and the text of scripts); then up to that tag. Those shapes cost the
// parser time with the square of their length; up to them a page costs at most time in
// proportion to its length, and memory to kPageBodyLimit.
PageBound BoundForParser(std::string_view html);

// Parses `html` as far as BoundForParser lets it (`bound` says how far that was) and calls
// `read` with the document's root element; the tree lives only during the call. Never
// fails.
void ParseHtml(std::string_view html, PageBound& bound,
               const std::function<void(const GumboInternalNode*)>& read);

}  // namespace crear

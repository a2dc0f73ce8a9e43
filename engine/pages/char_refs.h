// HTML's character references ("&amp;", "&#x27;", "&eacute"), decoded as an HTML5 parser
// decodes them in text and in attribute values. Pure functions, on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace crear {

// How a reference is read: in text, or in an attribute value, where a name without its
// ";" followed by "=" or a letter or digit is left as written, and where the quote that
// ends the value (`allowed`, or '\0') stands for no reference.
struct CharRefContext {
  bool in_attribute = false;
  char allowed = '\0';
};

// Decodes the reference that `after` (the text just past an "&") begins and appends its text
// to `out`, in UTF-8; returns how many bytes of `after` it took, 0 where there is none (the
// "&" stands for itself, and nothing is appended).
std::size_t DecodeCharRef(std::string_view after, CharRefContext context, std::string& out);

// Appends `code_point` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace crear

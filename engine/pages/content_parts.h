// What the digest of a page's content is made of, piece by piece, whichever pass reads the
// page: the tree (content_digest) or the tokens (content_stream). See ContentText.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/pages/page_tags.h"
#include "engine/pages/srcset.h"
#include "platform/text.h"

namespace crear {

// The text being made: each part begins with a NUL and a letter that names it, which no
// text of a page can hold (the parser makes every NUL U+FFFD), so no two pages' parts run
// into each other.
class ContentBuilder {
 public:
  void Part(char kind) {
    text_ += '\0';
    text_ += kind;
    at_start_ = true;
    blank_ = false;
  }
  // `text` with each run of white space one blank, none at a part's ends.
  void Collapsed(std::string_view text) {
    for (const char c : text) {
      if (IsAsciiSpace(c)) {
        blank_ = !at_start_;
        continue;
      }
      if (blank_) text_ += ' ';
      blank_ = at_start_ = false;
      text_ += c;
    }
  }
  void Whole(char kind, std::string_view text) {
    Part(kind);
    Collapsed(text);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  bool at_start_ = true;
  bool blank_ = false;
};

// A JSON-LD script as its data, its dates left out and its keys in order; as text where it
// is no JSON or past the bounds.
void AddStructuredData(ContentBuilder& out, std::string_view script);

// The head's elements that the digest reads, the first of each where only one counts.
struct HeadSeen {
  bool title = false;
  bool description = false;
  bool canonical = false;
};

template <typename AttributeOf, typename TextOf>
void AddHeadElement(HeadTag tag, const AttributeOf& attribute, const TextOf& text, HeadSeen& seen,
                    ContentBuilder& out) {
  switch (tag) {
    case HeadTag::kTitle:
      if (!std::exchange(seen.title, true)) out.Whole('T', text());
      return;
    case HeadTag::kMeta: {
      const auto name = attribute("name");
      const auto content = attribute("content");
      if (!name || !content) return;
      if (EqualsIgnoringCase(*name, "description") && !std::exchange(seen.description, true)) {
        out.Whole('D', *content);
      }
      if (EqualsIgnoringCase(*name, "robots")) out.Whole('R', *content);
      return;
    }
    case HeadTag::kLink: {
      const auto rel = attribute("rel");
      const auto href = attribute("href");
      if (!rel || !href) return;
      // As the head's reader takes them: a word of the rel, not a part of one.
      if (HasToken(*rel, "canonical", IsAsciiSpace) && !std::exchange(seen.canonical, true)) {
        out.Whole('C', *href);
      }
      if (const auto hreflang = attribute("hreflang");
          hreflang && HasToken(*rel, "alternate", IsAsciiSpace)) {
        out.Whole('H', *hreflang);
        out.Whole('h', *href);
      }
      return;
    }
    case HeadTag::kScript:
      if (const auto type = attribute("type");
          type && EqualsIgnoringCase(TrimAsciiSpace(*type), "application/ld+json")) {
        AddStructuredData(out, text());
      }
      return;
    case HeadTag::kBase:
      return;
  }
}

// Whether `role` (an element's role attribute) is one of `roles`.
inline bool IsRole(const std::optional<std::string_view>& role,
                   std::initializer_list<std::string_view> roles) {
  if (!role) return false;
  const std::string_view value = TrimAsciiSpace(*role);
  for (const std::string_view word : roles) {
    if (EqualsIgnoringCase(value, word)) return true;
  }
  return false;
}

// Whether nothing below an element is read: what no reader reads as the page's content,
// and with `frame` the site's frame too. `html_name`: its name where it is HTML's, else
// empty.
bool LeftOutOfContent(std::string_view html_name, const std::optional<std::string_view>& role,
                      bool frame);

// Whether an HTML element breaks the text's line where it starts and ends, as a browser
// lays it out: then "<h1>A</h1><p>B" reads "A B" whether or not white space stands between.
bool BreaksLine(std::string_view html_name);

// An image's parts: its largest candidate without a query or fragment, and its alt.
void AddImageParts(ContentBuilder& out, const std::optional<ImageCandidate>& best,
                   const std::optional<std::string_view>& alt);

}  // namespace crear

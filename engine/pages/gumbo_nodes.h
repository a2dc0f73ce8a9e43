// Reading the tree that ParseHtml makes (gumbo's nodes): the helpers that the readers of a
// page's head, its body and its content share.
#pragma once

#include <gumbo.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/page_tags.h"
#include "engine/pages/srcset.h"
#include "platform/text.h"

namespace crear {

std::optional<std::string_view> Attribute(const GumboElement& element, const char* name);

// The first child element of `parent` with `tag`; null for none.
const GumboNode* Child(const GumboNode* parent, GumboTag tag);

// Calls `visit` with every element from `top` down, in document order; a template's
// content is inert.
template <typename Visit>
void ForEachElement(const GumboNode* top, Visit visit) {
  std::vector<const GumboNode*> stack = {top};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    visit(*node);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT) stack.push_back(child);
    }
  }
}

// The text of `element`'s children, joined: a script's or a title's.
std::string TextOf(const GumboElement& element);

// Whether `node` is a <picture>, which this parser knows by its name only.
bool IsPicture(const GumboNode& node);

// `name`'s value on `element`, as the readers of page_tags.h ask for it.
inline auto AttributesOf(const GumboElement& element) {
  return [&element](const char* name) { return Attribute(element, name); };
}

// The candidates of one picture's <img> or <source>, or of one image, offered to `best`,
// the largest kept: an img's src counts as its 1x, ahead of its srcset's.
void OfferCandidates(const GumboElement& element, std::optional<ImageCandidate>& best);

}  // namespace crear

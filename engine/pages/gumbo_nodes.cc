/*
 * Turns gumbo's C structs into views, strings and optionals for the readers of the tree. The views
 * point into the parser's memory, so they must not outlive the tree.
 */
#include "engine/pages/gumbo_nodes.h"

#include "platform/text.h"

namespace crear {

// An attribute present but empty gives an empty view, not nullopt, so callers can tell alt="" from
// no alt.
std::optional<std::string_view> Attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  if (attribute == nullptr) return std::nullopt;
  return std::string_view(attribute->value);
}

// Reads the element member of the node's union unchecked, so `parent` must be an element.
const GumboNode* Child(const GumboNode* parent, GumboTag tag) {
  const GumboVector& children = parent->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
  }
  return nullptr;
}

std::string TextOf(const GumboElement& element) {
  std::string text;
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
        child->type == GUMBO_NODE_CDATA) {
      text += child->v.text.text;
    }
  }
  return text;
}

bool IsPicture(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT) return false;
  GumboStringPiece tag = node.v.element.original_tag;
  if (node.v.element.tag != GUMBO_TAG_UNKNOWN || tag.data == nullptr) return false;
  // Narrows the piece in place from the whole tag to its name, "<picture class=x>" to "picture";
  // `tag` is a copy, so the node keeps its own.
  gumbo_tag_from_original_text(&tag);
  return EqualsIgnoringCase(std::string_view(tag.data, tag.length), "picture");
}

void OfferCandidates(const GumboElement& element, std::optional<ImageCandidate>& best) {
  OfferCandidates(element.tag == GUMBO_TAG_IMG, AttributesOf(element),
                  [&best](const ImageCandidate& candidate) { KeepLarger(best, candidate); });
}

}  // namespace crear

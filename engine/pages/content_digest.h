// What a reader reads on a page, as one digest: the same across rebuilds that change only
// its frame (header, navigation, footer, sidebars), its markup, its asset URLs or the dates
// in its structured data, and different when its text, links, images or what its head tells
// search engines change. Used by lastmod = "content".
#pragma once

#include <string>

#include "platform/digest.h"

struct GumboInternalNode;  // gumbo's GumboNode

namespace crear {

// The version of the rules below, kept beside each digest: digests made under other rules
// cannot be compared with these.
inline constexpr unsigned kContentDigestRules = 1;

// The text that the digest is made of, for the document whose root element is `root`:
// - the head's title, description, canonical, robots meta, alternates (hreflang and href)
//   and JSON-LD (less dateModified, datePublished, dateCreated and uploadDate, its keys in
//   order);
// - the main content: the first <main> or role="main"; else the <article> elements; else
//   the body less header, nav, footer, aside, the roles banner, navigation, contentinfo and
//   complementary; within it never nav, aside, script, style, template or noscript;
// - of that content its text with white space collapsed, the targets of its links, and the
//   alt and the largest candidate of its images, without a query.
// Markup, attribute order, comments and white space count for nothing. Never fails.
std::string ContentText(const GumboInternalNode* root);
Digest ContentDigest(const GumboInternalNode* root);

}  // namespace crear

/*
 * Boils a parsed page down to a text of lettered parts and hashes it, so that pages can be
 * compared by what they say rather than by their markup. ContentText writes the head first, then
 * the main element or the outermost articles, or the whole body without its surrounding frame when
 * it has neither. The walks keep their own stack, so deep nesting does not use up the call stack.
 * Order and part letters are part of the result: changing them changes the digests of pages that
 * did not change.
 */
#include "engine/pages/content_digest.h"

#include <gumbo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/pages/content_parts.h"
#include "engine/pages/gumbo_nodes.h"
#include "platform/text.h"

namespace crear {
namespace {

// JSON-LD past these is taken as text: no page's structured data comes near them.
constexpr std::size_t kMostJsonBytes = 64 * 1024;
constexpr int kMostJsonDepth = 32;

bool IsHtml(const GumboElement& element, GumboTag tag) {
  return element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag == tag;
}

void AddHead(ContentBuilder& out, const GumboNode* head) {
  // One record serves the whole walk, so what is noted at one element is there for the later ones.
  HeadSeen seen;
  ForEachElement(head, [&](const GumboNode& node) {
    const GumboElement& element = node.v.element;
    // An SVG title carries the same tag number as the page's own, so the namespace has to be
    // checked first.
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    std::optional<HeadTag> tag;
    switch (element.tag) {
      case GUMBO_TAG_TITLE:
        tag = HeadTag::kTitle;
        break;
      case GUMBO_TAG_META:
        tag = HeadTag::kMeta;
        break;
      case GUMBO_TAG_LINK:
        tag = HeadTag::kLink;
        break;
      case GUMBO_TAG_SCRIPT:
        tag = HeadTag::kScript;
        break;
      default:
        return;
    }
    // The text is handed over as a function, so it is gathered only if asked for. The function
    // refers to `element` and must not be kept after the call.
    AddHeadElement(
        *tag, AttributesOf(element), [&element] { return TextOf(element); }, seen, out);
  });
}

// The element's name where it is HTML's, for the readers that go by name; else empty.
std::string_view HtmlName(const GumboElement& element) {
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML || element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(element.tag);
}

bool IsMain(const GumboElement& element) {
  return IsHtml(element, GUMBO_TAG_MAIN) || IsRole(Attribute(element, "role"), {"main"});
}

bool LeftOut(const GumboElement& element, bool frame) {
  return LeftOutOfContent(HtmlName(element), Attribute(element, "role"), frame);
}

void AddImage(ContentBuilder& out, const GumboNode& node) {
  const GumboElement& element = node.v.element;
  // For a picture, its img and its sources all compete for this one place, while the alternative
  // text comes from the img alone.
  std::optional<ImageCandidate> best;
  std::optional<std::string_view> alt;
  if (IsPicture(node)) {
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      if (child->type != GUMBO_NODE_ELEMENT) continue;
      const GumboElement& inner = child->v.element;
      if (inner.tag == GUMBO_TAG_IMG) alt = Attribute(inner, "alt");
      if (inner.tag == GUMBO_TAG_IMG || inner.tag == GUMBO_TAG_SOURCE) OfferCandidates(inner, best);
    }
  } else {
    alt = Attribute(element, "alt");
    OfferCandidates(element, best);
  }
  AddImageParts(out, best, alt);
}

// The content below `top`, in document order.
void AddContent(ContentBuilder& out, const GumboNode* top, bool frame) {
  // Part M holds the running text. It is opened again after each image or link address, so that
  // the words that follow do not join that part.
  out.Part('M');
  // A null stands for the end of an element that breaks the line.
  std::vector<const GumboNode*> stack = {top};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) {
      out.Collapsed(" ");
      continue;
    }
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      out.Collapsed(node->v.text.text);
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT) continue;  // comments, and a template's content
    const GumboElement& element = node->v.element;
    // `top` itself is not tested: once chosen, it is read whatever its role. An element left out
    // still leaves a space, so that the words on either side of it do not run together.
    if (node != top && LeftOut(element, frame)) {
      out.Collapsed(" ");
      continue;
    }
    if (IsPicture(*node) || IsHtml(element, GUMBO_TAG_IMG)) {
      if (IsPicture(*node) || node->parent == nullptr || !IsPicture(*node->parent)) {
        AddImage(out, *node);
        out.Part('M');
      }
      // The children of a picture are not pushed, since AddImage has already looked through them.
      continue;
    }
    if (IsHtml(element, GUMBO_TAG_A) || IsHtml(element, GUMBO_TAG_AREA)) {
      // The address goes in before the link's text, which follows as ordinary content. Without an
      // href only the text counts.
      if (const auto href = Attribute(element, "href")) {
        out.Whole('L', *href);
        out.Part('M');
      }
    }
    if (BreaksLine(HtmlName(element))) {
      out.Collapsed(" ");
      // Pushed before the children, the null comes off after them all: "<p>a</p>b" gives a space,
      // "a", a space, "b".
      stack.push_back(nullptr);
    }
    const GumboVector& children = element.children;
    // Last child first, so that the first is popped next and document order holds. The test before
    // the decrement also suits an unsigned count of zero.
    for (unsigned i = children.length; i-- > 0;) {
      stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
}

// The page's main content: its first main, else its outermost articles; none found, none.
std::vector<const GumboNode*> MainContent(const GumboNode* body) {
  const GumboNode* main = nullptr;
  std::vector<const GumboNode*> articles;
  // Only elements enter this stack, which is why `v.element` is read below without a test of the
  // type.
  std::vector<const GumboNode*> stack = {body};
  while (!stack.empty() && main == nullptr) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboElement& element = node->v.element;
    if (IsMain(element)) {
      main = node;
      break;
    }
    if (IsHtml(element, GUMBO_TAG_ARTICLE)) {
      articles.push_back(node);  // and a main inside it, which takes its place
    }
    for (unsigned i = element.children.length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT) stack.push_back(child);
    }
  }
  if (main != nullptr) return {main};
  // Only the outermost: an article inside another is read with it.
  std::vector<const GumboNode*> outermost;
  for (const GumboNode* article : articles) {
    if (!outermost.empty()) {
      bool inside = false;
      // Comparing with the last one kept is enough, because the articles come in document order.
      // With B inside A and C after A, B finds A among its ancestors and is skipped, and C is
      // kept.
      for (const GumboNode* up = article->parent; up != nullptr && !inside; up = up->parent) {
        inside = up == outermost.back();
      }
      if (inside) continue;
    }
    outermost.push_back(article);
  }
  return outermost;
}

}  // namespace

bool IsDateKey(std::string_view key) {
  return key == "dateModified" || key == "datePublished" || key == "dateCreated" ||
         key == "uploadDate";
}

// A JSON-LD script as its data, its dates left out and its keys in order; as text where it
// is no JSON or past the bounds.
void AddStructuredData(ContentBuilder& out, std::string_view script) {
  if (script.size() <= kMostJsonBytes) {
    // Refusing a key drops its value with it, at whatever level it stands:
    // {"@type":"Article","dateModified":"x"} leaves {"@type":"Article"}.
    const nlohmann::json::parser_callback_t drop_dates =
        [](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (depth > kMostJsonDepth) return false;
          return !(event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
                   IsDateKey(parsed.get_ref<const std::string&>()));
        };
    // The last argument turns exceptions off, so malformed JSON comes back as a discarded value
    // and is handled as text below.
    const nlohmann::json data = nlohmann::json::parse(script, drop_dates, false);
    if (!data.is_discarded()) {
      out.Part('J');
      // Objects are held sorted by key and dumped without spacing, so {"b": 1, "a": 2} and
      // {"a":2,"b":1} give the same text. Arrays keep their order.
      out.Collapsed(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      return;
    }
  }
  out.Whole('j', script);
}

bool LeftOutOfContent(std::string_view name, const std::optional<std::string_view>& role,
                      bool frame) {
  if (name == "nav" || name == "aside" || name == "script" || name == "style" ||
      name == "template" || name == "noscript") {
    return true;
  }
  // These go only when the whole body is read. Inside a chosen main or article, a header or footer
  // is taken as content, and so is an element marked off by its role alone.
  if (frame && (name == "header" || name == "footer")) return true;
  return frame && IsRole(role, {"banner", "navigation", "contentinfo", "complementary"});
}

bool BreaksLine(std::string_view name) {
  // The size must match the list: a spare entry would be an empty string, which equals the name
  // HtmlName gives elements outside HTML, and those would then break lines.
  static constexpr std::array<std::string_view, 35> kNames = {
      "address", "article",  "blockquote", "br",     "caption", "dd",   "details", "div", "dl",
      "dt",      "fieldset", "figcaption", "figure", "footer",  "form", "h1",      "h2",  "h3",
      "h4",      "h5",       "h6",         "header", "hr",      "li",   "main",    "ol",  "p",
      "pre",     "section",  "summary",    "table",  "td",      "th",   "tr",      "ul"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

void AddImageParts(ContentBuilder& out, const std::optional<ImageCandidate>& best,
                   const std::optional<std::string_view>& alt) {
  // Without its query or fragment, which build tools add to bust caches.
  std::string_view url;
  if (best) {
    url = TrimAsciiSpace(best->url);
    // npos is the largest value, so a URL with neither mark is kept whole; "/a.png?v=3#x" becomes
    // "/a.png".
    url = url.substr(0, std::min(url.find('?'), url.find('#')));
  }
  // Both parts are written even when empty, so an image without a usable URL still counts. A
  // missing alt and an empty one read the same.
  out.Whole('I', url);
  out.Whole('a', alt.value_or(""));
}

std::string ContentText(const GumboNode* root) {
  ContentBuilder out;
  if (const GumboNode* head = Child(root, GUMBO_TAG_HEAD)) AddHead(out, head);
  if (const GumboNode* body = Child(root, GUMBO_TAG_BODY)) {
    const std::vector<const GumboNode*> main = MainContent(body);
    if (main.empty()) {
      AddContent(out, body, true);
    } else {
      for (const GumboNode* part : main) AddContent(out, part, false);
    }
  }
  return out.Take();
}

Digest ContentDigest(const GumboNode* root) { return DigestOf(ContentText(root)); }

}  // namespace crear

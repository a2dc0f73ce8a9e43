#include "engine/pages/content_digest.h"

#include <gumbo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/pages/gumbo_nodes.h"
#include "platform/text.h"

namespace crear {
namespace {

// JSON-LD past these is taken as text: no page's structured data comes near them.
constexpr std::size_t kMostJsonBytes = 64 * 1024;
constexpr int kMostJsonDepth = 32;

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

bool IsDateKey(std::string_view key) {
  return key == "dateModified" || key == "datePublished" || key == "dateCreated" ||
         key == "uploadDate";
}

// A JSON-LD script as its data, its dates left out and its keys in order; as text where it
// is no JSON or past the bounds.
void AddStructuredData(ContentBuilder& out, std::string_view script) {
  if (script.size() <= kMostJsonBytes) {
    const nlohmann::json::parser_callback_t drop_dates =
        [](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (depth > kMostJsonDepth) return false;
          return !(event == nlohmann::json::parse_event_t::key && parsed.is_string() &&
                   IsDateKey(parsed.get_ref<const std::string&>()));
        };
    const nlohmann::json data = nlohmann::json::parse(script, drop_dates, false);
    if (!data.is_discarded()) {
      out.Part('J');
      out.Collapsed(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      return;
    }
  }
  out.Whole('j', script);
}

bool IsHtml(const GumboElement& element, GumboTag tag) {
  return element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag == tag;
}

void AddHead(ContentBuilder& out, const GumboNode* head) {
  bool title = false, description = false, canonical = false;
  ForEachElement(head, [&](const GumboNode& node) {
    const GumboElement& element = node.v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    switch (element.tag) {
      case GUMBO_TAG_TITLE:
        if (!std::exchange(title, true)) out.Whole('T', TextOf(element));
        return;
      case GUMBO_TAG_META: {
        const auto name = Attribute(element, "name");
        const auto content = Attribute(element, "content");
        if (!name || !content) return;
        if (EqualsIgnoringCase(*name, "description") && !std::exchange(description, true)) {
          out.Whole('D', *content);
        }
        if (EqualsIgnoringCase(*name, "robots")) out.Whole('R', *content);
        return;
      }
      case GUMBO_TAG_LINK: {
        const auto rel = Attribute(element, "rel");
        const auto href = Attribute(element, "href");
        if (!rel || !href) return;
        // As the head's reader takes them: a word of the rel, not a part of one.
        if (HasToken(*rel, "canonical", IsAsciiSpace) && !std::exchange(canonical, true)) {
          out.Whole('C', *href);
        }
        if (const auto hreflang = Attribute(element, "hreflang");
            hreflang && HasToken(*rel, "alternate", IsAsciiSpace)) {
          out.Whole('H', *hreflang);
          out.Whole('h', *href);
        }
        return;
      }
      case GUMBO_TAG_SCRIPT:
        if (const auto type = Attribute(element, "type");
            type && EqualsIgnoringCase(TrimAsciiSpace(*type), "application/ld+json")) {
          AddStructuredData(out, TextOf(element));
        }
        return;
      default:
        return;
    }
  });
}

// Whether the element's role is one of `roles`.
bool HasRole(const GumboElement& element, std::initializer_list<std::string_view> roles) {
  const auto role = Attribute(element, "role");
  if (!role) return false;
  const std::string_view value = TrimAsciiSpace(*role);
  return std::any_of(roles.begin(), roles.end(),
                     [value](std::string_view word) { return EqualsIgnoringCase(value, word); });
}

bool IsMain(const GumboElement& element) {
  return IsHtml(element, GUMBO_TAG_MAIN) || HasRole(element, {"main"});
}

// Whether nothing below `element` is read: what no reader reads as the page's content,
// and with `frame` the site's frame too.
bool LeftOut(const GumboElement& element, bool frame) {
  if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
    switch (element.tag) {
      case GUMBO_TAG_NAV:
      case GUMBO_TAG_ASIDE:
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_NOSCRIPT:
        return true;
      case GUMBO_TAG_HEADER:
      case GUMBO_TAG_FOOTER:
        if (frame) return true;
        break;
      default:
        break;
    }
  }
  return frame && HasRole(element, {"banner", "navigation", "contentinfo", "complementary"});
}

// An image's source without its query or fragment, which build tools add to bust caches.
std::string_view WithoutQuery(std::string_view url) {
  url = TrimAsciiSpace(url);
  return url.substr(0, std::min(url.find('?'), url.find('#')));
}

void AddImage(ContentBuilder& out, const GumboNode& node) {
  const GumboElement& element = node.v.element;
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
  out.Whole('I', best ? WithoutQuery(best->url) : std::string_view());
  out.Whole('a', alt.value_or(""));
}

// Whether `element` breaks the text's line where it starts and ends, as a browser lays it
// out: then "<h1>A</h1><p>B" reads "A B" whether or not white space stands between.
bool BreaksLine(const GumboElement& element) {
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (element.tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
      return true;
    default:
      return false;
  }
}

// The content below `top`, in document order.
void AddContent(ContentBuilder& out, const GumboNode* top, bool frame) {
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
    if (node != top && LeftOut(element, frame)) {
      out.Collapsed(" ");
      continue;
    }
    if (IsPicture(*node) || IsHtml(element, GUMBO_TAG_IMG)) {
      if (IsPicture(*node) || node->parent == nullptr || !IsPicture(*node->parent)) {
        AddImage(out, *node);
        out.Part('M');
      }
      continue;
    }
    if (IsHtml(element, GUMBO_TAG_A) || IsHtml(element, GUMBO_TAG_AREA)) {
      if (const auto href = Attribute(element, "href")) {
        out.Whole('L', *href);
        out.Part('M');
      }
    }
    if (BreaksLine(element)) {
      out.Collapsed(" ");
      stack.push_back(nullptr);
    }
    const GumboVector& children = element.children;
    for (unsigned i = children.length; i-- > 0;) {
      stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
}

// The page's main content: its first main, else its outermost articles; none found, none.
std::vector<const GumboNode*> MainContent(const GumboNode* body) {
  const GumboNode* main = nullptr;
  std::vector<const GumboNode*> articles;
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

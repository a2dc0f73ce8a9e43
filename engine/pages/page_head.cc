#include "engine/pages/page_head.h"

#include <gumbo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "engine/pages/content_digest.h"
#include "engine/pages/gumbo_nodes.h"
#include "engine/pages/html_parse.h"
#include "engine/pages/page_stream.h"
#include "engine/pages/page_tags.h"
#include "engine/pages/srcset.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {

std::string_view PageDateSourceName(PageDateSource source) {
  static constexpr std::array<std::string_view, kPageDateSources> kNames = {
      "article:modified_time", "og:updated_time", "JSON-LD dateModified", "article:published_time",
      "JSON-LD datePublished"};
  return kNames[static_cast<std::size_t>(source)];
}

namespace {

// `read` of the tree that ParseHtml makes of `html`, and what it returns.
template <typename Read>
auto Parse(std::string_view html, PageBound& bound, Read read) {
  std::invoke_result_t<Read, const GumboNode*> result{};
  ParseHtml(html, bound, [&](const GumboNode* root) { result = read(root); });
  return result;
}

// The dates of a JSON-LD script: the first "dateModified" and "datePublished" that are
// strings, at any depth up to kMostDepth; a script deeper, longer or not JSON gives what
// was found before that.
class JsonLdDates final : public nlohmann::json::json_sax_t {
 public:
  static constexpr std::size_t kMostDepth = 32;
  static constexpr std::size_t kMostBytes = 64 * 1024;

  static void Read(std::string_view text, PageHead& head) {
    if (text.size() > kMostBytes) return;
    JsonLdDates sax(head);
    nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
  }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool string(string_t& value) override {
    auto& modified = head_.dates[static_cast<std::size_t>(PageDateSource::kJsonLdModified)];
    auto& published = head_.dates[static_cast<std::size_t>(PageDateSource::kJsonLdPublished)];
    if (key_ == "dateModified" && !modified) modified = value;
    if (key_ == "datePublished" && !published) published = value;
    return Value();
  }
  bool start_object(std::size_t) override { return Enter(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  bool end_array() override { return Leave(); }
  bool key(string_t& key) override {
    key_ = std::move(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

 private:
  explicit JsonLdDates(PageHead& head) : head_(head) {}
  bool Value() {
    key_.clear();
    return true;
  }
  bool Enter() {
    key_.clear();
    return ++depth_ <= kMostDepth;
  }
  bool Leave() {
    --depth_;
    return Value();
  }

  PageHead& head_;
  std::string key_;
  std::size_t depth_ = 0;
};

// The element of the head that `element` is, for ReadHeadElement; none for the others.
std::optional<HeadTag> HeadTagOf(const GumboElement& element) {
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return std::nullopt;
  switch (element.tag) {
    case GUMBO_TAG_META:
      return HeadTag::kMeta;
    case GUMBO_TAG_LINK:
      return HeadTag::kLink;
    case GUMBO_TAG_TITLE:
      return HeadTag::kTitle;
    case GUMBO_TAG_SCRIPT:
      return HeadTag::kScript;
    case GUMBO_TAG_BASE:
      return HeadTag::kBase;
    default:
      return std::nullopt;
  }
}

void Read(const GumboElement& element, PageHead& head) {
  if (const std::optional<HeadTag> tag = HeadTagOf(element)) {
    ReadHeadElement(
        *tag, AttributesOf(element), [&element] { return TextOf(element); }, head);
  }
}

PageHead ReadHead(const GumboNode* root) {
  PageHead head;
  // From the page's first <html> start tag only: a later one, past content, gives its
  // attributes to the element too, and the answer would depend on how much was parsed.
  const GumboElement& html = root->v.element;
  if (const GumboAttribute* lang = gumbo_get_attribute(&html.attributes, "lang");
      lang != nullptr && (root->parse_flags & GUMBO_INSERTION_BY_PARSER) == 0 &&
      lang->name_start.offset >= html.start_pos.offset &&
      lang->name_start.offset < html.start_pos.offset + html.original_tag.length) {
    head.lang = std::string(lang->value);
  }
  const GumboNode* head_node = Child(root, GUMBO_TAG_HEAD);
  if (head_node == nullptr) return head;
  ForEachElement(head_node, [&](const GumboNode& node) { Read(node.v.element, head); });
  return head;
}

// A <video> as written: its src, else its first <source src>.
PageVideo VideoOf(const GumboElement& video) {
  PageVideo read = VideoAttributes(AttributesOf(video));
  for (unsigned i = 0; read.src.empty() && i < video.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(video.children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_SOURCE) continue;
    TakeSourceOf(AttributesOf(child->v.element), read);
  }
  return read;
}

// The images of the body, after those of the head, in document order: one for each
// <picture>, and each <img> outside one, its largest candidate; those marked as
// decoration are counted, not listed. And its videos.
void ReadBody(const GumboNode* root, PageHead& head) {
  const GumboNode* body = Child(root, GUMBO_TAG_BODY);
  if (body == nullptr) return;
  ForEachElement(body, [&](const GumboNode& node) {
    const GumboElement& element = node.v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    if (element.tag == GUMBO_TAG_VIDEO) return head.videos.push_back(VideoOf(element));
    const bool picture = IsPicture(node);
    if (element.tag != GUMBO_TAG_IMG && !picture) return;
    if (!picture && node.parent != nullptr && IsPicture(*node.parent)) return;  // its picture's
    std::optional<ImageCandidate> best;
    bool decorative = false;
    if (picture) {
      const GumboVector& children = element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& inner = child->v.element;
        if (inner.tag == GUMBO_TAG_IMG) decorative = IsDecorative(AttributesOf(inner));
        if (inner.tag == GUMBO_TAG_IMG || inner.tag == GUMBO_TAG_SOURCE) {
          OfferCandidates(inner, best);
        }
      }
    } else {
      decorative = IsDecorative(AttributesOf(element));
      OfferCandidates(element, best);
    }
    if (!best) return;
    if (decorative) {
      ++head.decorative_images;
    } else {
      head.images.emplace_back(best->url);
    }
  });
}

// Whether parsing `length` bytes reached the body: then nothing that follows can enter the
// head. A node the parser made only because the input ended there ("<" at the very end
// becomes text) is no proof, so a body child counts only when it starts before the last
// two bytes.
bool ReachedBody(const GumboNode* root, std::size_t length) {
  const GumboNode* body = Child(root, GUMBO_TAG_BODY);
  if (body == nullptr) return false;
  if ((body->parse_flags & GUMBO_INSERTION_BY_PARSER) == 0) return true;
  const GumboVector& children = body->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    const GumboSourcePosition& start =
        child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE
            ? child->v.element.start_pos
            : child->v.text.start_pos;
    if (start.offset + 2 < length) return true;
  }
  return false;
}

// Where the first prefix is cut: just past the first body start tag, or a little past the
// first "</head", in any case. That is where the head ends unless the text lies in a
// comment or a script; then the parse shows that the head goes on.
std::size_t LikelyHeadEnd(std::string_view html) {
  constexpr std::size_t kPastHeadEnd = 64;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view tag = html.substr(at + 1, 5);
    if (EqualsIgnoringCase(tag.substr(0, 4), "body")) {
      const std::size_t end = html.find('>', at);
      return end == std::string_view::npos ? html.size() : end + 1;
    }
    if (EqualsIgnoringCase(tag, "/head")) return at + kPastHeadEnd;
  }
  return 4 * 1024;
}

}  // namespace

std::optional<PageDateSource> MetaDateSource(std::string_view property) {
  if (EqualsIgnoringCase(property, "article:modified_time"))
    return PageDateSource::kArticleModified;
  if (EqualsIgnoringCase(property, "og:updated_time")) return PageDateSource::kOgUpdated;
  if (EqualsIgnoringCase(property, "article:published_time")) {
    return PageDateSource::kArticlePublished;
  }
  return std::nullopt;
}

void ReadJsonLdDates(std::string_view script, PageHead& head) { JsonLdDates::Read(script, head); }

PageHead ReadPageHead(std::string_view html, std::optional<std::size_t> first_prefix) {
  html = html.substr(0, kPageHeadLimit);
  // A page in UTF-16 says so by its byte-order mark, which HTML's decoder obeys first.
  if (const std::optional<std::string> utf8 = Utf16ToUtf8(html)) return ReadPageHead(*utf8);
  // The pass over the tokens reads a head several times as fast as the parser.
  if (std::optional<PageHead> head = StreamPageHead(html)) return std::move(*head);
  return ReadPageHeadByTree(html, first_prefix);
}

PageHead ReadPageHeadByTree(std::string_view html, std::optional<std::size_t> first_prefix) {
  // The parser costs most of the time of a run that reads pages, and the body most of the
  // parser's, so a page is parsed in growing prefixes and the rest is never looked at once
  // the head is known to be whole.
  html = html.substr(0, kPageHeadLimit);
  if (const std::optional<std::string> utf8 = Utf16ToUtf8(html)) return ReadPageHeadByTree(*utf8);
  for (std::size_t prefix = std::max<std::size_t>(first_prefix.value_or(LikelyHeadEnd(html)), 1);;
       prefix *= 4) {
    const std::size_t length = std::min(prefix, html.size());
    PageBound bound;
    auto [head, whole] = Parse(html.substr(0, length), bound, [&](const GumboNode* root) {
      return std::pair{ReadHead(root), length == html.size() || ReachedBody(root, length)};
    });
    // Cut short, the page has nothing more to give.
    if (bound.why != nullptr) {
      if (!whole) head.cut = bound;
      return head;
    }
    if (whole) return head;
  }
}

PageHead ReadPage(std::string_view html, PageReads reads) {
  if (!reads.media && !reads.digest) return ReadPageHead(html);
  html = html.substr(0, kPageBodyLimit);
  if (const std::optional<std::string> utf8 = Utf16ToUtf8(html)) return ReadPage(*utf8, reads);
  // One pass over the tokens reads the head, the media and the content's digest with no
  // tree, several times as fast, but for the pages whose shape it leaves to the tree.
  const PageBound bound = BoundForParser(html);
  if (std::optional<PageHead> head = StreamPage(html.substr(0, bound.length), reads)) {
    if (bound.why != nullptr) head->cut = bound;
    return std::move(*head);
  }
  return ReadPageByTree(html, reads);
}

PageHead ReadPageByTree(std::string_view html, PageReads reads) {
  if (!reads.media && !reads.digest) return ReadPageHeadByTree(html);
  html = html.substr(0, kPageBodyLimit);
  if (const std::optional<std::string> utf8 = Utf16ToUtf8(html)) {
    return ReadPageByTree(*utf8, reads);
  }
  PageBound bound;
  PageHead head = Parse(html, bound, [reads](const GumboNode* root) {
    PageHead head = ReadHead(root);
    if (reads.media) ReadBody(root, head);
    if (reads.digest) head.digest = ContentDigest(root);
    return head;
  });
  if (bound.why != nullptr) head.cut = bound;
  return head;
}

std::optional<std::string_view> FirstGiven(
    std::initializer_list<const std::optional<std::string>*> texts) {
  for (const std::optional<std::string>* text : texts) {
    if (*text && !TrimAsciiSpace(**text).empty()) return TrimAsciiSpace(**text);
  }
  return std::nullopt;
}

std::optional<std::string> RefreshUrl(std::string_view content) {
  std::size_t at = 0;
  const auto skip_spaces = [&] {
    while (at < content.size() && IsAsciiSpace(content[at])) ++at;
  };
  const auto is_digit = [&](std::size_t i) { return content[i] >= '0' && content[i] <= '9'; };
  skip_spaces();
  const std::size_t time_start = at;
  while (at < content.size() && is_digit(at)) ++at;
  if (at == time_start && (at == content.size() || content[at] != '.')) return std::nullopt;
  while (at < content.size() && (is_digit(at) || content[at] == '.')) ++at;
  if (at < content.size() && content[at] != ';' && content[at] != ',' &&
      !IsAsciiSpace(content[at])) {
    return std::nullopt;
  }
  skip_spaces();
  if (at < content.size() && (content[at] == ';' || content[at] == ',')) ++at;
  skip_spaces();
  if (at == content.size()) return std::string();
  const std::string_view whole = content.substr(at);
  const auto next_is = [&](char lower) {
    if (at < content.size() && AsciiLower(content[at]) == lower) {
      ++at;
      return true;
    }
    return false;
  };
  if (next_is('u')) {
    if (!next_is('r') || !next_is('l')) return std::string(whole);
    skip_spaces();
    if (!next_is('=')) return std::string(whole);
    skip_spaces();
  }
  std::string_view url = content.substr(at);
  if (!url.empty() && (url.front() == '\'' || url.front() == '"')) {
    const char quote = url.front();
    url.remove_prefix(1);
    url = url.substr(0, url.find(quote));
  }
  return std::string(url);
}

}  // namespace crear

// The pass over a page's tokens that page_stream.h offers, in two parts: the head's
// insertion modes (page_stream.cc) and the body's rules with the stack of open elements
// (page_stream_body.cc). Private to those two files.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/content_stream.h"
#include "engine/pages/html_tags.h"
#include "engine/pages/html_tokens.h"
#include "engine/pages/page_head.h"
#include "engine/pages/srcset.h"

namespace crear::stream_detail {

using namespace tag_flags;

// An element on the stack of open elements.
struct Open {
  HtmlTag tag;
  std::uint16_t flags;
  bool foreign;  // SVG's
  std::string name;
  std::uint32_t id;
  int picture = -1;  // its slot in the body's images
  int video = -1;    // its place in the page's videos
};

// One image of the body, in document order: an <img>'s, or a <picture>'s as its children
// come.
struct BodyImage {
  std::string url;
  bool by_width = false;
  double size = 1;
  bool found = false;
  bool decorative = false;

  void Keep(const ImageCandidate& candidate) {
    std::optional<ImageCandidate> best;
    if (found) best = ImageCandidate{url, by_width, size};
    KeepLarger(best, candidate);
    if (!found || best->url.data() != url.data()) url = std::string(best->url);
    by_width = best->by_width;
    size = best->size;
    found = true;
  }
};

enum class Mode { kBeforeHtml, kBeforeHead, kInHead, kInHeadNoscript, kAfterHead, kInBody };

class PageStream {
 public:
  PageStream(std::string_view html, PageReads reads) : tokens_(html), reads_(reads) {
    if (reads.digest) content_.emplace();
  }

  std::optional<PageHead> Read();
  // With neither media nor digest read, Read stops at the token that begins the body, and
  // this is where the token ends; none where the page never reaches the body.
  std::optional<std::size_t> body_at() const { return body_at_; }

 private:
  // Each false where the pass gives up.
  bool StartTag(const TagInfo& info);
  bool EndTag(const TagInfo& info);
  bool Text(std::string_view text);
  bool HeadElement(const TagInfo& info, bool read);
  bool BodyStartTag(TagInfo info);
  bool BodyEndTag(const TagInfo& info);
  bool OtherEndTag(const TagInfo& info);
  // Past a template's content; sets gave_up_ where that content needs the tree.
  bool SkipTemplate();
  void Image();
  void Source();

  // The stack; every element opened and closed is told to the content's digest.
  Open& Push(const TagInfo& info, bool foreign = false, bool implied = false);
  void Pop();
  // An element that never stays open: opened and closed at once.
  void Void(const TagInfo& info);
  // An element that holds raw text: opened, its text, closed.
  void RawElement(const TagInfo& info, RawText raw);
  void Opened(const Open& open, std::size_t depth, bool implied);
  // With `text_first`, the body's text not yet told goes in before the element closes.
  void Closed(const Open& open, std::size_t depth, bool text_first = true);
  // The parser keeps a run of text and puts it in at the next element it opens or closes.
  void TellText();
  bool PopTo(std::size_t at, bool clears_to_marker = false);
  bool PopUntil(HtmlTag tag);
  template <typename Is>
  bool PopToLast(const Is& is) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (is(open_[i])) return PopTo(i);
    }
    return true;
  }
  bool CloseP();
  void ImpliedEndTags(HtmlTag except = HtmlTag::kOther);
  template <typename Is>
  std::optional<std::size_t> InScope(const Is& is, std::uint16_t extra_flags = 0,
                                     HtmlTag extra_a = HtmlTag::kOther,
                                     HtmlTag extra_b = HtmlTag::kOther) const;
  bool IsCurrent(HtmlTag tag) const {
    return !open_.empty() && !open_.back().foreign && open_.back().tag == tag;
  }
  // One step of what the parser makes where the page leaves something out: the html,
  // head and body elements, and the ends of the head and of its noscript.
  void Imply();

  auto Attributes() {
    return [this](const char* name) { return TokenValue(token_, name, scratch_); };
  }
  std::string_view Raw(RawText raw, std::string_view name, bool refs);

  HtmlTokenizer tokens_;
  PageReads reads_;
  std::optional<ContentStream> content_;  // with reads_.digest
  std::string untold_;                    // the body's text not yet told to it
  HtmlToken token_;
  std::deque<std::string> scratch_;
  Mode mode_ = Mode::kBeforeHtml;
  std::vector<Open> open_;
  std::uint32_t next_id_ = 0;
  std::optional<std::uint32_t> form_;  // the form element pointer
  PageHead head_;
  std::vector<BodyImage> images_;
  bool gave_up_ = false;
  std::optional<std::size_t> body_at_;
};

template <typename Is>
std::optional<std::size_t> PageStream::InScope(const Is& is, std::uint16_t extra_flags,
                                               HtmlTag extra_a, HtmlTag extra_b) const {
  for (std::size_t i = open_.size(); i-- > 0;) {
    const Open& open = open_[i];
    if (is(open)) return i;
    if ((open.flags & (kBoundary | extra_flags)) != 0) return std::nullopt;
    if (!open.foreign && (open.tag == extra_a || open.tag == extra_b) &&
        open.tag != HtmlTag::kOther) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace crear::stream_detail

#include "engine/pages/page_stream.h"

#include <algorithm>

#include "engine/pages/char_refs.h"
#include "engine/pages/content_stream.h"
#include "engine/pages/html_parse.h"
#include "engine/pages/html_tokens.h"
#include "engine/pages/page_stream_state.h"
#include "engine/pages/page_tags.h"
#include "platform/text.h"

namespace crear {
namespace stream_detail {

std::optional<PageHead> PageStream::Read() {
  while (tokens_.Next(token_)) {
    // The parser reads the tag after an empty end tag ("</>") by a name that begins with
    // it: the tree alone knows what it made of a <picture> or an SVG element so named.
    if (tokens_.passed_empty_end_tag()) return std::nullopt;
    // Nor does it cut a name at a vertical tab where it tells a <picture> by its name.
    if (token_.name.find('\v') != std::string_view::npos) return std::nullopt;
    scratch_.clear();
    bool going = true;
    switch (token_.kind) {
      case TokenKind::kStartTag:
        going = StartTag(LookupTag(token_.name));
        break;
      case TokenKind::kEndTag:
        going = EndTag(LookupTag(token_.name));
        break;
      case TokenKind::kText:
        going = Text(token_.text);
        break;
      case TokenKind::kComment:
        if (content_) TellText();  // a comment is put in, and the text before it
        break;
      case TokenKind::kDoctype:
        break;
    }
    if (!going || gave_up_) return std::nullopt;
    // SVG's CDATA is text the digest reads, which the tokens do not hand on.
    if (content_ && tokens_.passed_cdata()) return std::nullopt;
    if (!reads_.media && !reads_.digest && mode_ == Mode::kInBody) {
      body_at_ = tokens_.position();  // the head is whole
      break;
    }
    tokens_.set_cdata(!open_.empty() && open_.back().foreign);
  }
  if (content_) {
    while (!open_.empty()) Pop();  // the end puts in the text and closes what is open
    head_.digest = DigestOf(content_->Take());
  }
  if (!reads_.media) {
    head_.videos.clear();
    return std::move(head_);
  }
  for (BodyImage& image : images_) {
    if (!image.found) continue;
    if (image.decorative) {
      ++head_.decorative_images;
    } else {
      head_.images.push_back(std::move(image.url));
    }
  }
  return std::move(head_);
}

void PageStream::Imply() {
  switch (mode_) {
    case Mode::kBeforeHtml:
      Push(LookupTag("html"), false, true);
      mode_ = Mode::kBeforeHead;
      return;
    case Mode::kBeforeHead:
      Push(LookupTag("head"), false, true);
      mode_ = Mode::kInHead;
      return;
    case Mode::kInHeadNoscript:
      Pop();
      mode_ = Mode::kInHead;
      return;
    case Mode::kInHead:
      Pop();
      mode_ = Mode::kAfterHead;
      return;
    case Mode::kAfterHead:
      Push(LookupTag("body"), false, true);
      mode_ = Mode::kInBody;
      return;
    case Mode::kInBody:
      return;
  }
}

std::string_view PageStream::Raw(RawText raw, std::string_view name, bool refs) {
  const std::string_view text = tokens_.ReadRaw(raw, name);
  const CharRefContext context;
  return DecodedText(text, refs ? &context : nullptr, scratch_.emplace_back());
}

bool PageStream::Text(std::string_view text) {
  if (mode_ != Mode::kInBody) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsHtmlSpace);
    if (first == text.end()) return true;  // white space stays where it is
    // A reference might stand for white space, which would keep the head open.
    if (*first == '&') return false;
    while (mode_ != Mode::kInBody) Imply();
    text.remove_prefix(static_cast<std::size_t>(first - text.begin()));
  }
  if (content_) {
    // The body drops a NUL; SVG's text makes it U+FFFD, but where SVG holds HTML.
    const CharRefContext refs;
    const bool foreign =
        !open_.empty() && open_.back().foreign && (open_.back().flags & kBoundary) == 0;
    untold_ += DecodedText(text, &refs, scratch_.emplace_back(), !foreign);
  }
  return true;
}

// The elements that the head's rules insert: read into the head where `read`; their raw text
// taken in any case.
bool PageStream::HeadElement(const TagInfo& info, bool read) {
  // Read into the head where `read`; else an element of the body, told to the digest.
  const auto in_head = [&](HeadTag tag, const auto& text) {
    ReadHeadElement(tag, Attributes(), text, head_);
    if (content_) content_->HeadElement(tag, Attributes(), text);
  };
  const auto no_text = [] { return std::string_view(); };
  switch (info.tag) {
    case HtmlTag::kBase:
    case HtmlTag::kLink:
    case HtmlTag::kMeta:
      if (!read) {
        Void(info);
      } else {
        in_head(info.tag == HtmlTag::kBase   ? HeadTag::kBase
                : info.tag == HtmlTag::kLink ? HeadTag::kLink
                                             : HeadTag::kMeta,
                no_text);
      }
      return true;
    case HtmlTag::kBasefont:
    case HtmlTag::kBgsound:
      if (!read) Void(info);
      return true;
    case HtmlTag::kMenuitem:  // in the parser's head, but not after it
      if (mode_ == Mode::kAfterHead) return false;
      if (!read) Void(info);
      return true;
    case HtmlTag::kTitle:
      if (!read) {
        RawElement(info, RawText::kRcdata);
      } else {
        const std::string_view text = Raw(RawText::kRcdata, "title", true);
        in_head(HeadTag::kTitle, [text] { return text; });
      }
      return true;
    case HtmlTag::kScript:
      if (!read) {
        RawElement(info, RawText::kScript);
      } else {
        const std::string_view raw = tokens_.ReadRaw(RawText::kScript, "script");
        std::optional<std::string_view> text;
        in_head(HeadTag::kScript, [&] {
          if (!text) text = DecodedText(raw, nullptr, scratch_.emplace_back());
          return *text;
        });
      }
      return true;
    case HtmlTag::kNoframes:
    case HtmlTag::kStyle:
      if (!read) {
        RawElement(info, RawText::kRawtext);
      } else {
        tokens_.ReadRaw(RawText::kRawtext, info.name);
      }
      return true;
    case HtmlTag::kTemplate:
      return SkipTemplate();
    default:
      return false;
  }
}

bool PageStream::SkipTemplate() {
  // A template's content is inert: no reader looks into it, so only its end is wanted.
  std::size_t depth = 1;
  HtmlToken token;
  while (tokens_.Next(token)) {
    if (token.kind == TokenKind::kEndTag && token.name == "template" && --depth == 0) break;
    if (token.kind != TokenKind::kStartTag) continue;
    const TagInfo info = LookupTag(token.name);
    if (info.tag == HtmlTag::kTemplate) {
      ++depth;
    } else if (info.tag == HtmlTag::kScript) {
      tokens_.ReadRaw(RawText::kScript, "script");
    } else if ((info.flags & (kRcdata | kRawtext)) != 0) {
      tokens_.ReadRaw((info.flags & kRcdata) != 0 ? RawText::kRcdata : RawText::kRawtext,
                      info.name);
    } else if ((info.flags & kGiveUp) != 0 || info.tag == HtmlTag::kSvg) {
      gave_up_ = true;  // taken as a head element all the same: Read stops at once
      break;
    }
  }
  return true;
}

bool PageStream::StartTag(const TagInfo& info) {
  const HtmlTag tag = info.tag;
  // Each mode takes the tag, or makes what the parser makes where it is missing and hands
  // the tag to the next mode.
  for (;; Imply()) {
    switch (mode_) {
      case Mode::kBeforeHtml:
        if (tag != HtmlTag::kHtml) continue;
        Push(info);
        if (const auto lang = Attributes()("lang")) head_.lang = std::string(*lang);
        mode_ = Mode::kBeforeHead;
        return true;
      case Mode::kBeforeHead:
        if (tag == HtmlTag::kHtml) return true;
        if (tag != HtmlTag::kHead) continue;
        Push(info);
        mode_ = Mode::kInHead;
        return true;
      case Mode::kInHead:
        if (tag == HtmlTag::kHtml || tag == HtmlTag::kHead) return true;
        if (tag == HtmlTag::kNoscript) {
          Push(info);
          mode_ = Mode::kInHeadNoscript;
          return true;
        }
        if (HeadElement(info, true)) return true;
        continue;
      case Mode::kInHeadNoscript:
        if (tag == HtmlTag::kHtml || tag == HtmlTag::kHead || tag == HtmlTag::kNoscript) {
          return true;
        }
        if (tag == HtmlTag::kBasefont || tag == HtmlTag::kBgsound || tag == HtmlTag::kLink ||
            tag == HtmlTag::kMeta || tag == HtmlTag::kNoframes || tag == HtmlTag::kStyle) {
          return HeadElement(info, true);
        }
        continue;
      case Mode::kAfterHead:
        if (tag == HtmlTag::kHtml || tag == HtmlTag::kHead) return true;
        if (tag == HtmlTag::kFrameset) return false;
        if (tag == HtmlTag::kBody) {
          Push(info);
          mode_ = Mode::kInBody;
          return true;
        }
        // The head's own elements, after it, still go into it.
        if (tag != HtmlTag::kNoscript && HeadElement(info, true)) return true;
        continue;
      case Mode::kInBody:
        return BodyStartTag(info);
    }
  }
}

bool PageStream::EndTag(const TagInfo& info) {
  const HtmlTag tag = info.tag;
  // Only these end the modes before the body; the rest are dropped there.
  const bool ends_early = tag == HtmlTag::kBody || tag == HtmlTag::kHtml || tag == HtmlTag::kBr;
  for (;; Imply()) {
    switch (mode_) {
      case Mode::kBeforeHtml:
      case Mode::kBeforeHead:
        if (!ends_early && tag != HtmlTag::kHead) return true;
        continue;
      case Mode::kInHead:
        if (tag == HtmlTag::kHead) {
          Imply();
          return true;
        }
        if (!ends_early) return true;
        continue;
      case Mode::kInHeadNoscript:
        if (tag == HtmlTag::kNoscript) {
          Imply();
          return true;
        }
        if (tag != HtmlTag::kBr) return true;
        continue;
      case Mode::kAfterHead:
        if (!ends_early) return true;
        continue;
      case Mode::kInBody:
        return BodyEndTag(info);
    }
  }
}

}  // namespace stream_detail

std::optional<PageHead> StreamPage(std::string_view html, PageReads reads) {
  return stream_detail::PageStream(html, reads).Read();
}

std::optional<PageHead> StreamPageHead(std::string_view html) {
  stream_detail::PageStream stream(html, {});
  std::optional<PageHead> head = stream.Read();
  // Taken only where the parser's prefixes would find the head whole, uncut: the body
  // begun, and no bound of the parser's before it.
  if (!head || !stream.body_at() || BoundForParser(html.substr(0, *stream.body_at())).why) {
    return std::nullopt;
  }
  return head;
}

}  // namespace crear

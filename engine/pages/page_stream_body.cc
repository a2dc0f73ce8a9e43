/*
 * Applies HTML's rules for a page's body to one start or end tag at a time, with a stack of open
 * elements in place of a tree. BodyStartTag and BodyEndTag first close what the tag ends, by way
 * of CloseP, ImpliedEndTags and PopTo, then open the element through Push, Void or RawElement.
 * These report to the digest, if there is one, through Opened and Closed, while images and videos
 * gather in images_ and head_. Attributes are read from token_, which must still hold the tag
 * being handled. A false return gives up for good: elements may already have been popped by then.
 */
#include <algorithm>

#include "engine/pages/char_refs.h"
#include "engine/pages/page_stream_state.h"
#include "engine/pages/page_tags.h"
#include "platform/text.h"

namespace crear::stream_detail {

// The reference returned points into open_ and holds only until the next Push. SVG's elements
// start with no flags, so that one sharing its name with an HTML element does not count as
// special, formatting or implied in the stack walks below.
Open& PageStream::Push(const TagInfo& info, bool foreign, bool implied) {
  Open& open = open_.emplace_back(Open{info.tag, foreign ? std::uint16_t{0} : info.flags, foreign,
                                       std::string(info.name), next_id_++});
  if (foreign) {
    // SVG's elements that hold HTML end scopes; the parser counts two of them special.
    if (info.tag == HtmlTag::kForeignObject || info.tag == HtmlTag::kDesc) {
      open.flags = kSpecial | kBoundary;
    } else if (info.tag == HtmlTag::kTitle) {
      open.flags = kBoundary;
    }
  } else if (info.tag == HtmlTag::kPicture) {
    // The slot is taken when the <picture> opens, which keeps images_ in document order, and is
    // held as an index because images_ may move its elements as it grows.
    open.picture = static_cast<int>(images_.size());
    images_.emplace_back();
  } else if (info.tag == HtmlTag::kVideo) {
    open.video = static_cast<int>(head_.videos.size());
    head_.videos.push_back(VideoAttributes(Attributes()));
  }
  Opened(open, open_.size() - 1, implied);
  return open;
}

// Closed comes first: it reads the element by reference and needs its index as the depth, both
// gone after pop_back.
void PageStream::Pop() {
  Closed(open_.back(), open_.size() - 1);
  open_.pop_back();
}

void PageStream::Void(const TagInfo& info) {
  // The element is never on the stack, so its depth is open_.size(), the index it would have had;
  // Opened then finds its parent at depth - 1, as it does for a pushed element.
  const Open open{info.tag, info.flags, false, std::string(info.name), next_id_++};
  Opened(open, open_.size(), false);
  Closed(open, open_.size());
}

void PageStream::RawElement(const TagInfo& info, RawText raw) {
  const Open open{info.tag, info.flags, false, std::string(info.name), next_id_++};
  Opened(open, open_.size(), false);
  // The text is read even with no digest, since this is what moves the tokenizer past it;
  // otherwise a "<b>" inside would come back as a tag. Only RCDATA has its character references
  // decoded.
  const std::string_view text = tokens_.ReadRaw(raw, info.name);
  if (content_) {
    const CharRefContext refs;
    content_->Text(
        DecodedText(text, raw == RawText::kRcdata ? &refs : nullptr, scratch_.emplace_back()));
  }
  Closed(open, open_.size());
}

// Uses content_ unchecked once text is waiting. Opened and Closed both return before this call
// when there is no digest, and a new caller must check too.
void PageStream::TellText() {
  if (untold_.empty()) return;
  content_->Text(untold_);
  untold_.clear();
}

void PageStream::Opened(const Open& open, std::size_t depth, bool implied) {
  if (!content_) return;
  // Waiting text belongs before this element, in its parent, so it has to be told ahead of Start.
  TellText();
  const bool html = !open.foreign;
  const ContentStream::Element element{
      .html_name = html ? std::string_view(open.name) : std::string_view(),
      .depth = depth,
      // The digest knows a picture and a source by their names alone, SVG's too.
      .picture = open.name == "picture",
      .img = html && open.tag == HtmlTag::kImg,
      .source = open.name == "source",
      .in_picture = depth > 0 && open_[depth - 1].name == "picture"};
  ContentStream::Facts facts;
  // An implied element has no tag of its own: token_ is then some other token, whose attributes
  // must not be taken for its.
  if (!implied) {
    const auto attributes = Attributes();
    facts.role = attributes("role");
    if (html && (open.name == "a" || open.name == "area")) facts.href = attributes("href");
    if (element.img) facts.alt = attributes("alt");
    if (element.img || element.source) {
      OfferCandidates(element.img, attributes, [&facts](const ImageCandidate& candidate) {
        KeepLarger(facts.best, candidate);
      });
    }
  }
  content_->Start(element, facts);
}

void PageStream::Closed(const Open& open, std::size_t depth, bool text_first) {
  if (!content_) return;
  if (text_first) TellText();
  content_->End({.html_name = open.foreign ? std::string_view() : std::string_view(open.name),
                 .depth = depth});
}

// Closes everything from the top down to and including `at`. The check covers the whole range
// before the first Pop, so a refusal leaves the stack as it was. In "<p><b>x</p>" the <b> lies
// above the <p>, and the pass gives up.
bool PageStream::PopTo(std::size_t at, bool clears_to_marker) {
  // A formatting element closed by another's end would be made again at the next tag (the
  // active formatting elements are reconstructed), where the tree alone tells which.
  if (!clears_to_marker) {
    for (std::size_t i = at; i < open_.size(); ++i) {
      if ((open_[i].flags & kFormatting) != 0) return false;
    }
  }
  while (open_.size() > at) Pop();
  return true;
}

bool PageStream::PopUntil(HtmlTag tag) {
  return PopToLast([tag](const Open& open) { return !open.foreign && open.tag == tag; });
}

// Stops at the first element that is foreign, not implied, or of the tag `except`. kOther, the
// default, exempts nothing.
void PageStream::ImpliedEndTags(HtmlTag except) {
  while (!open_.empty() && !open_.back().foreign && (open_.back().flags & kImplied) != 0 &&
         (except == HtmlTag::kOther || open_.back().tag != except)) {
    Pop();
  }
}

bool PageStream::CloseP() {
  const auto is_p = [](const Open& open) { return !open.foreign && open.tag == HtmlTag::kP; };
  if (!InScope(is_p, 0, HtmlTag::kButton)) return true;
  // The <p> itself has to be spared here: popped as an implied end, it would leave PopUntil to
  // close another <p> further out, if there were one.
  ImpliedEndTags(HtmlTag::kP);
  return PopUntil(HtmlTag::kP);
}

void PageStream::Image() {
  const auto attributes = Attributes();
  const auto keep_in = [](BodyImage& image) {
    return [&image](const ImageCandidate& candidate) { image.Keep(candidate); };
  };
  // Only a direct child counts: in <picture><span><img>, the img gets a slot of its own. With
  // several img children the last one decides `decorative`, while the candidates of all compete
  // for the one slot.
  if (IsCurrent(HtmlTag::kPicture)) {
    BodyImage& picture = images_[static_cast<std::size_t>(open_.back().picture)];
    picture.decorative = IsDecorative(attributes);
    OfferCandidates(true, attributes, keep_in(picture));
    return;
  }
  BodyImage& image = images_.emplace_back();
  image.decorative = IsDecorative(attributes);
  OfferCandidates(true, attributes, keep_in(image));
}

void PageStream::Source() {
  if (IsCurrent(HtmlTag::kPicture)) {
    BodyImage& picture = images_[static_cast<std::size_t>(open_.back().picture)];
    // A <source> offers its srcset alone here; its src counts only under a <video>, and there only
    // while the video has none.
    OfferCandidates(false, Attributes(),
                    [&picture](const ImageCandidate& candidate) { picture.Keep(candidate); });
  } else if (IsCurrent(HtmlTag::kVideo)) {
    TakeSourceOf(Attributes(), head_.videos[static_cast<std::size_t>(open_.back().video)]);
  }
}

// `info` is taken by value because <image> is swapped for <img> further down.
bool PageStream::BodyStartTag(TagInfo info) {
  if (!open_.empty() && open_.back().foreign) {
    if ((open_.back().flags & kBoundary) != 0) return false;  // HTML inside SVG
    // Some HTML tags end the SVG around them: in <svg><g><p>, both g and svg are popped and the
    // <p> goes on through the rules below. A <font> does so only with a color, face or size
    // attribute.
    const bool breaks_out = (info.flags & kBreakout) != 0 ||
                            (info.tag == HtmlTag::kFont &&
                             std::any_of(token_.attributes.begin(), token_.attributes.end(),
                                         [](const TokenAttribute& attribute) {
                                           return EqualsIgnoringCase(attribute.name, "color") ||
                                                  EqualsIgnoringCase(attribute.name, "face") ||
                                                  EqualsIgnoringCase(attribute.name, "size");
                                         }));
    if (!breaks_out) {
      Push(info, true);
      // "/>" closes an element in SVG only. An HTML <div/> reaches the plain Push at the end and
      // stays open.
      if (token_.self_closing) Pop();
      return true;
    }
    while (!open_.empty() && open_.back().foreign) Pop();
  }
  if (info.tag == HtmlTag::kImage) info = LookupTag("img");
  if ((info.flags & kGiveUp) != 0) return false;
  if ((info.flags & kIgnored) != 0) return true;
  if ((info.flags & kRcdata) != 0 || (info.flags & kRawtext) != 0) {
    if ((info.flags & kClosesP) != 0 && !CloseP()) return false;
    RawElement(info, (info.flags & kRcdata) != 0 ? RawText::kRcdata : RawText::kRawtext);
    return true;
  }
  switch (info.tag) {
    case HtmlTag::kHtml:
      return true;
    case HtmlTag::kBody:
      // Its attributes go to the body where it has none of theirs: a role the digest reads.
      return !content_ || token_.attributes.empty();
    case HtmlTag::kBase:
    case HtmlTag::kBasefont:
    case HtmlTag::kBgsound:
    case HtmlTag::kLink:
    case HtmlTag::kMenuitem:
    case HtmlTag::kMeta:
    case HtmlTag::kNoframes:
    case HtmlTag::kScript:
    case HtmlTag::kStyle:
    case HtmlTag::kTemplate:
    case HtmlTag::kTitle:
      return HeadElement(info, false);
    case HtmlTag::kHeading:
      if (!CloseP()) return false;
      // Only a heading on top of the stack closes: <h1><h2> become siblings, but in <h1><span><h2>
      // the second nests.
      if (IsCurrent(HtmlTag::kHeading)) Pop();
      Push(info);
      return true;
    case HtmlTag::kForm:
      // form_ outlives the form's place on the stack. In <div><form></div><form> the </div> pops
      // the form, yet the second <form> is still ignored, until a </form> clears form_.
      if (form_) return true;
      if (!CloseP()) return false;
      form_ = Push(info).id;
      return true;
    case HtmlTag::kLi:
    case HtmlTag::kDd:
    case HtmlTag::kDt: {
      // Finds the item that this one ends. <li><div><li> closes the first li together with its
      // div, while in <li><ul><li> the ul is special and stops the search, so that the inner list
      // nests. dd and dt end each other.
      for (std::size_t i = open_.size(); i-- > 0;) {
        const Open& open = open_[i];
        const bool same =
            !open.foreign &&
            (info.tag == HtmlTag::kLi ? open.tag == HtmlTag::kLi
                                      : open.tag == HtmlTag::kDd || open.tag == HtmlTag::kDt);
        if (same) {
          // Copied because `open` refers into the stack, and the pops that follow may destroy that
          // element.
          const HtmlTag tag = open.tag;
          ImpliedEndTags(tag);
          if (!PopUntil(tag)) return false;
          break;
        }
        if ((open.flags & kSpecial) != 0 && open.name != "address" && open.name != "div" &&
            open.name != "p") {
          break;
        }
      }
      if (!CloseP()) return false;
      Push(info);
      return true;
    }
    case HtmlTag::kButton: {
      const auto is_button = [](const Open& open) {
        return !open.foreign && open.tag == HtmlTag::kButton;
      };
      if (InScope(is_button)) {
        ImpliedEndTags();
        if (!PopUntil(HtmlTag::kButton)) return false;
      }
      Push(info);
      return true;
    }
    case HtmlTag::kA:
      // An <a> still open is closed by the adoption agency, which needs the tree.
      for (std::size_t i = open_.size(); i-- > 0;) {
        const Open& open = open_[i];
        // These three set a marker that hides earlier formatting elements, so <a><object><a> keeps
        // both links open. The stack can stand in for the parser's list of active formatting
        // elements because PopTo refuses to pop one on another's end, except where the list is
        // cleared to its marker.
        if (!open.foreign && (open.tag == HtmlTag::kApplet || open.tag == HtmlTag::kMarquee ||
                              open.tag == HtmlTag::kObject)) {
          break;
        }
        if (!open.foreign && open.tag == HtmlTag::kA) return false;
      }
      Push(info);
      return true;
    case HtmlTag::kNobr: {
      const auto is_nobr = [](const Open& open) {
        return !open.foreign && open.tag == HtmlTag::kNobr;
      };
      // The parser would first close the open <nobr> by the adoption agency, as with <a>.
      if (InScope(is_nobr)) return false;
      Push(info);
      return true;
    }
    case HtmlTag::kOption:
    case HtmlTag::kOptgroup:
      if (IsCurrent(HtmlTag::kOption)) Pop();
      Push(info);
      return true;
    case HtmlTag::kImg:
      Image();
      Void(info);
      return true;
    case HtmlTag::kSource:
      Source();
      Void(info);
      return true;
    case HtmlTag::kSvg:
      Push(info, true);
      if (token_.self_closing) Pop();
      return true;
    default:
      break;
  }
  // An <hr> closes an open <p> as a block does, though it never stays open itself.
  if ((info.flags & kClosesP) != 0 || info.name == "hr") {
    if (!CloseP()) return false;
  }
  if ((info.flags & kVoid) == 0) {
    Push(info);
  } else {
    Void(info);
  }
  return true;
}

bool PageStream::BodyEndTag(const TagInfo& info) {
  if (!open_.empty() && open_.back().foreign) {
    // The parser matches an end tag in SVG by the text of both tags, so that "</svg >"
    // closes nothing there.
    if (!token_.bare) return false;
    // SVG's elements close by name, case ignored, down to the first HTML element.
    for (std::size_t i = open_.size(); i-- > 1 && open_[i].foreign;) {
      if (open_[i].name == info.name) return PopTo(i);
    }
  }
  // The name is compared as well as the tag, since several elements share one HtmlTag, as the
  // headings do.
  const auto is = [&info](const Open& open) {
    return !open.foreign && open.tag == info.tag && open.name == info.name;
  };
  switch (info.tag) {
    case HtmlTag::kHtml:
    case HtmlTag::kBody:
    case HtmlTag::kTemplate:
      return true;
    case HtmlTag::kBr:
      Void(info);  // a <br>
      return true;
    case HtmlTag::kForm: {
      if (!form_) return true;
      const std::uint32_t id = *form_;
      // Cleared before the scope check, so that a later <form> can open even when this end tag
      // closes nothing.
      form_.reset();
      const auto is_form = [id](const Open& open) { return open.id == id; };
      const std::optional<std::size_t> at = InScope(is_form);
      if (!at) return true;
      ImpliedEndTags();
      // <form><div></form> ends here: the div is still on top, and the parser would remove the
      // form from beneath it.
      if (open_.back().id != id) return false;  // taken from the middle of the stack
      // The parser takes the form off the stack without putting in the text before its
      // end tag, which then goes in after it.
      Closed(open_.back(), open_.size() - 1, false);
      open_.pop_back();
      return true;
    }
    case HtmlTag::kP: {
      if (!InScope(is, 0, HtmlTag::kButton)) {
        Void(info);  // an empty <p>, closed at once
        return true;
      }
      ImpliedEndTags(HtmlTag::kP);
      return PopUntil(HtmlTag::kP);
    }
    case HtmlTag::kLi:
    case HtmlTag::kDd:
    case HtmlTag::kDt: {
      std::optional<std::size_t> at;
      if (info.tag == HtmlTag::kLi) {
        // List item scope: ol and ul end it too.
        for (std::size_t i = open_.size(); i-- > 0;) {
          const Open& open = open_[i];
          if (is(open)) {
            at = i;
            break;
          }
          // In <li><ol></li> the ol stops the search, and the end tag is ignored.
          if ((open.flags & kBoundary) != 0 ||
              (!open.foreign && (open.name == "ol" || open.name == "ul"))) {
            break;
          }
        }
      } else {
        at = InScope(is);
      }
      if (!at) return true;
      // The item's own tag is exempt, or the item would go as an implied end and PopUntil would
      // close an outer one.
      ImpliedEndTags(info.tag);
      return PopUntil(info.tag);
    }
    case HtmlTag::kHeading: {
      // The level is not compared: </h2> closes an open <h1>.
      const auto heading = [](const Open& open) {
        return !open.foreign && open.tag == HtmlTag::kHeading;
      };
      if (!InScope(heading)) return true;
      ImpliedEndTags();
      return PopToLast(heading);
    }
    case HtmlTag::kApplet:
    case HtmlTag::kMarquee:
    case HtmlTag::kObject: {
      // The parser looks for these in table scope, which only html, table and template end:
      // an applet closes over a marquee.
      std::optional<std::size_t> at;
      for (std::size_t i = open_.size(); i-- > 0 && !at;) {
        if (is(open_[i])) at = i;
        if (!open_[i].foreign &&
            (open_[i].tag == HtmlTag::kHtml || open_[i].tag == HtmlTag::kTemplate)) {
          break;
        }
      }
      if (!at) return true;
      ImpliedEndTags();
      for (std::size_t i = open_.size(); i-- > 0;) {
        // Passing true lets formatting elements inside close too: the end of an <object> clears
        // the list back to its marker, so the <b> of <object><b></object> is not made again.
        if (is(open_[i])) return PopTo(i, true);
      }
      return true;
    }
    default:
      break;
  }
  if ((info.flags & kBlockEnd) != 0) {
    if (!InScope(is)) return true;
    ImpliedEndTags();
    return PopToLast(is);
  }
  if ((info.flags & kFormatting) != 0) {
    if (!open_.empty() && is(open_.back())) {
      // Pop and not PopTo, which would refuse the formatting element itself.
      Pop();
      return true;
    }
    // The element, after the last marker; none: as any other end tag.
    std::optional<std::size_t> at;
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Open& open = open_[i];
      if (is(open)) {
        at = i;
        break;
      }
      if (!open.foreign && (open.tag == HtmlTag::kApplet || open.tag == HtmlTag::kMarquee ||
                            open.tag == HtmlTag::kObject)) {
        break;
      }
    }
    if (!at) return OtherEndTag(info);
    // Matches the very element found above, by address; if a scope boundary lies over it, the end
    // tag is ignored.
    if (!InScope([&](const Open& open) { return &open == &open_[*at]; })) return true;
    // Closed out of order: with a special element inside it, the adoption agency moves
    // elements about; with none, what is inside closes with it.
    for (std::size_t i = *at + 1; i < open_.size(); ++i) {
      // <b><span></b> closes both, but <b><i></b> and <b><p></b> give up.
      if ((open_[i].flags & (kSpecial | kFormatting)) != 0) return false;
    }
    while (open_.size() > *at) Pop();
    return true;
  }
  return OtherEndTag(info);
}

bool PageStream::OtherEndTag(const TagInfo& info) {
  // The parser knows an element by its tag, and every name it does not know is one tag to
  // it: "</x>" closes the innermost <picture> or custom element, whatever its name.
  const bool unknown = (info.flags & kUnknown) != 0;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const Open& open = open_[i];
    if (!open.foreign && (unknown ? (open.flags & kUnknown) != 0 : open.name == info.name)) {
      ImpliedEndTags(info.tag);  // no element of kOther is among the implied
      // `i` still holds, because the implied ends took only elements above it.
      return PopTo(i);
    }
    // A special element shields what is outside it: in <span><div></span> the end tag does
    // nothing.
    if ((open.flags & kSpecial) != 0) return true;
  }
  return true;
}

}  // namespace crear::stream_detail

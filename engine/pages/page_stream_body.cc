#include <algorithm>

#include "engine/pages/page_stream_state.h"
#include "engine/pages/page_tags.h"
#include "platform/text.h"

namespace crear::stream_detail {

Open& PageStream::Push(const TagInfo& info, bool foreign) {
  Open& open = open_.emplace_back(Open{info.tag, foreign ? std::uint16_t{0} : info.flags, foreign,
                                       std::string(info.name), next_id_++});
  if (foreign) {
    // SVG's elements that hold HTML end scopes; the parser counts two of them special.
    if (info.tag == HtmlTag::kForeignObject || info.tag == HtmlTag::kDesc) {
      open.flags = kSpecial | kBoundary;
    } else if (info.tag == HtmlTag::kTitle) {
      open.flags = kBoundary;
    }
    return open;
  }
  if (info.tag == HtmlTag::kPicture) {
    open.picture = static_cast<int>(images_.size());
    images_.emplace_back();
  } else if (info.tag == HtmlTag::kVideo) {
    open.video = static_cast<int>(head_.videos.size());
    head_.videos.push_back(VideoAttributes(Attributes()));
  }
  return open;
}

bool PageStream::PopTo(std::size_t at, bool clears_to_marker) {
  // A formatting element closed by another's end would be made again at the next tag (the
  // active formatting elements are reconstructed), where the tree alone tells which.
  if (!clears_to_marker) {
    for (std::size_t i = at; i < open_.size(); ++i) {
      if ((open_[i].flags & kFormatting) != 0) return false;
    }
  }
  open_.resize(at);
  return true;
}

bool PageStream::PopUntil(HtmlTag tag) {
  return PopToLast([tag](const Open& open) { return !open.foreign && open.tag == tag; });
}

void PageStream::ImpliedEndTags(HtmlTag except) {
  while (!open_.empty() && !open_.back().foreign && (open_.back().flags & kImplied) != 0 &&
         (except == HtmlTag::kOther || open_.back().tag != except)) {
    Pop();
  }
}

bool PageStream::CloseP() {
  const auto is_p = [](const Open& open) { return !open.foreign && open.tag == HtmlTag::kP; };
  if (!InScope(is_p, 0, HtmlTag::kButton)) return true;
  ImpliedEndTags(HtmlTag::kP);
  return PopUntil(HtmlTag::kP);
}

void PageStream::Image() {
  const auto attributes = Attributes();
  const auto keep_in = [](BodyImage& image) {
    return [&image](const ImageCandidate& candidate) { image.Keep(candidate); };
  };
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
    OfferCandidates(false, Attributes(),
                    [&picture](const ImageCandidate& candidate) { picture.Keep(candidate); });
  } else if (IsCurrent(HtmlTag::kVideo)) {
    TakeSourceOf(Attributes(), head_.videos[static_cast<std::size_t>(open_.back().video)]);
  }
}

bool PageStream::BodyStartTag(TagInfo info) {
  if (!open_.empty() && open_.back().foreign) {
    if ((open_.back().flags & kBoundary) != 0) return false;  // HTML inside SVG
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
    tokens_.ReadRaw((info.flags & kRcdata) != 0 ? RawText::kRcdata : RawText::kRawtext, info.name);
    return true;
  }
  switch (info.tag) {
    case HtmlTag::kHtml:
    case HtmlTag::kBody:
      return true;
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
      if (IsCurrent(HtmlTag::kHeading)) Pop();
      Push(info);
      return true;
    case HtmlTag::kForm:
      if (form_) return true;
      if (!CloseP()) return false;
      form_ = Push(info).id;
      return true;
    case HtmlTag::kLi:
    case HtmlTag::kDd:
    case HtmlTag::kDt: {
      for (std::size_t i = open_.size(); i-- > 0;) {
        const Open& open = open_[i];
        const bool same =
            !open.foreign &&
            (info.tag == HtmlTag::kLi ? open.tag == HtmlTag::kLi
                                      : open.tag == HtmlTag::kDd || open.tag == HtmlTag::kDt);
        if (same) {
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
      return true;
    case HtmlTag::kSource:
      Source();
      return true;
    case HtmlTag::kSvg:
      Push(info, true);
      if (token_.self_closing) Pop();
      return true;
    default:
      break;
  }
  if ((info.flags & kClosesP) != 0 || info.name == "hr") {
    if (!CloseP()) return false;
  }
  if ((info.flags & kVoid) == 0) Push(info);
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
  const auto is = [&info](const Open& open) {
    return !open.foreign && open.tag == info.tag && open.name == info.name;
  };
  switch (info.tag) {
    case HtmlTag::kHtml:
    case HtmlTag::kBody:
    case HtmlTag::kTemplate:
      return true;
    case HtmlTag::kBr:
      return true;  // a <br>
    case HtmlTag::kForm: {
      if (!form_) return true;
      const std::uint32_t id = *form_;
      form_.reset();
      const auto is_form = [id](const Open& open) { return open.id == id; };
      const std::optional<std::size_t> at = InScope(is_form);
      if (!at) return true;
      ImpliedEndTags();
      if (open_.back().id != id) return false;  // taken from the middle of the stack
      Pop();
      return true;
    }
    case HtmlTag::kP: {
      if (!InScope(is, 0, HtmlTag::kButton)) return true;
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
          if ((open.flags & kBoundary) != 0 ||
              (!open.foreign && (open.name == "ol" || open.name == "ul"))) {
            break;
          }
        }
      } else {
        at = InScope(is);
      }
      if (!at) return true;
      ImpliedEndTags(info.tag);
      return PopUntil(info.tag);
    }
    case HtmlTag::kHeading: {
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
      const std::optional<std::size_t> at = InScope(is);
      if (!at) return true;
      ImpliedEndTags();
      for (std::size_t i = open_.size(); i-- > 0;) {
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
    if (!InScope([&](const Open& open) { return &open == &open_[*at]; })) return true;
    // Closed out of order: with a special element inside it, the adoption agency moves
    // elements about; with none, what is inside closes with it.
    for (std::size_t i = *at + 1; i < open_.size(); ++i) {
      if ((open_[i].flags & (kSpecial | kFormatting)) != 0) return false;
    }
    open_.resize(*at);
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
      return PopTo(i);
    }
    if ((open.flags & kSpecial) != 0) return true;
  }
  return true;
}

}  // namespace crear::stream_detail

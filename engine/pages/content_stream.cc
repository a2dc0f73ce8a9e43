/*
 * Builds the page's text in one pass, although which stretch counts is known only at the end,
 * since a main may start long after the body's text has. Starts, ends and text therefore go to
 * three gatherers, and Take picks one of them. A gatherer holds the depth where its reading began
 * and the depth of a subtree it passes over, so a Start that sets either needs an End at that
 * depth, for an img too.
 */
#include "engine/pages/content_stream.h"

namespace crear {

void ContentStream::Gathered::Start(const Element& element, const Facts& facts) {
  if (top == kNone) return;
  if (skip != kNone) {
    // A picture's own children give its image.
    if (picture && element.depth == skip + 1 && (element.img || element.source)) {
      if (element.img) alt = facts.alt ? std::optional<std::string>(*facts.alt) : std::nullopt;
      if (facts.best) {
        std::optional<ImageCandidate> kept;
        if (best_url) kept = best;
        KeepLarger(kept, *facts.best);
        // The address tells who won: a url still pointing into best_url is the one already held.
        // Another views the caller's attributes, which last only for this call, so it is copied
        // and best pointed at the copy.
        if (!best_url || kept->url.data() != best_url->data()) {
          best_url = std::string(kept->url);
          best = ImageCandidate{*best_url, kept->by_width, kept->size};
        }
      }
    }
    return;
  }
  // The top element is exempt, so an article with a left-out role is still read once chosen.
  if (element.depth != top && LeftOutOfContent(element.html_name, facts.role, frame)) {
    out.Collapsed(" ");
    skip = element.depth;
    return;
  }
  if (element.picture || element.img) {
    // An img of a picture is the picture's, even where the content begins at the img.
    if (element.img && !element.in_picture) {
      AddImageParts(out, facts.best, facts.alt);
      out.Part('M');
    } else if (element.picture) {
      picture = true;
      best_url.reset();
      alt.reset();
    }
    skip = element.depth;
    return;
  }
  if (facts.href) {
    out.Whole('L', *facts.href);
    // Opens a text part again, or the link's words would run on in its target's part.
    out.Part('M');
  }
  if (BreaksLine(element.html_name)) out.Collapsed(" ");
}

void ContentStream::Gathered::End(const Element& element) {
  if (top == kNone) return;
  if (skip != kNone) {
    if (element.depth != skip) return;
    if (picture) {
      AddImageParts(out, best_url ? std::optional<ImageCandidate>(best) : std::nullopt,
                    alt ? std::optional<std::string_view>(*alt) : std::nullopt);
      out.Part('M');
      picture = false;
    }
    skip = kNone;
    // The skipped element may itself be the top, as with an img whose role is main; then reading
    // ends here too.
    if (element.depth != top) return;
  } else if (BreaksLine(element.html_name)) {
    out.Collapsed(" ");
  }
  if (element.depth == top) top = kNone;
}

void ContentStream::Start(const Element& element, const Facts& facts) {
  // Its first main, else its articles (the outermost), else its body without the frame:
  // all within the body.
  if (element.html_name == "body" && !body_found_) {
    body_found_ = true;
    body_.Begin(element.depth);
  }
  if (!body_found_) return;
  if (!main_found_ && (element.html_name == "main" || IsRole(facts.role, {"main"}))) {
    main_found_ = true;
    main_.Begin(element.depth);
  }
  // An article inside an open one starts nothing new; one after it has closed begins another part.
  if (element.html_name == "article" && articles_.top == kNone) {
    article_found_ = true;
    articles_.Begin(element.depth);
  }
  main_.Start(element, facts);
  articles_.Start(element, facts);
  body_.Start(element, facts);
}

void ContentStream::End(const Element& element) {
  main_.End(element);
  articles_.End(element);
  body_.End(element);
}

void ContentStream::Text(std::string_view text) {
  for (Gathered* gathered : {&main_, &articles_, &body_}) {
    if (gathered->top != kNone && gathered->skip == kNone) gathered->out.Collapsed(text);
  }
}

std::string ContentStream::Take() {
  std::string text = head_.Take();
  if (main_found_) return text + main_.out.Take();
  if (article_found_) return text + articles_.out.Take();
  // The parser makes a body where the page has none.
  if (!body_found_) body_.out.Part('M');
  return text + body_.out.Take();
}

}  // namespace crear

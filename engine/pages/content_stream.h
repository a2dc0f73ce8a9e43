// The text of a page's content digest (ContentText) made from the elements as a pass over
// the tokens meets them, in document order, with no tree: the head's parts as each head
// element comes; the first <main>, the outermost <article>s and the body without its frame
// each gathered as they come, and the one that ContentText would take chosen at the end.
// One per page, on one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pages/content_parts.h"
#include "engine/pages/srcset.h"

namespace crear {

class ContentStream {
 public:
  // An element of the body as the pass meets it.
  struct Element {
    std::string_view html_name;  // its name where it is HTML's; else empty
    std::size_t depth = 0;       // its place on the stack of open elements
    bool picture = false;        // an HTML <picture>
    bool img = false;            // an HTML <img>
    bool source = false;         // an HTML <source>
    bool in_picture = false;     // its parent is a <picture>
  };
  // What the digest reads of its attributes: views that live as long as the call.
  struct Facts {
    std::optional<std::string_view> role;
    std::optional<std::string_view> href;  // of an <a> or an <area>
    std::optional<std::string_view> alt;   // of an <img>
    std::optional<ImageCandidate> best;    // of an <img> or a <source>
  };

  template <typename AttributeOf, typename TextOf>
  void HeadElement(HeadTag tag, const AttributeOf& attribute, const TextOf& text) {
    AddHeadElement(tag, attribute, text, seen_, head_);
  }
  void Start(const Element& element, const Facts& facts);
  void End(const Element& element);
  void Text(std::string_view text);
  // The text ContentText gives for the page. Call once.
  std::string Take();

 private:
  // One stretch of the body being gathered, as ContentText's AddContent reads a subtree.
  struct Gathered {
    ContentBuilder out;
    bool frame = false;
    std::size_t top = kNone;   // its top element's depth while it reads; kNone: not reading
    std::size_t skip = kNone;  // an element whose subtree is not read
    bool picture = false;      // that element is a picture, its image still to be written
    std::optional<std::string> best_url;
    ImageCandidate best;  // its url views best_url
    std::optional<std::string> alt;

    void Begin(std::size_t depth) {
      out.Part('M');
      top = depth;
    }
    void Start(const Element& element, const Facts& facts);
    void End(const Element& element);
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static Gathered Framed() {
    Gathered gathered;
    gathered.frame = true;
    return gathered;
  }

  ContentBuilder head_;
  HeadSeen seen_;
  Gathered main_;  // the first main
  bool main_found_ = false;
  Gathered articles_;  // the outermost articles, one after another
  bool article_found_ = false;
  Gathered body_ = Framed();
  bool body_found_ = false;
};

}  // namespace crear

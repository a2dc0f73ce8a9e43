#include "engine/pages/html_parse.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.h"

namespace crear {
namespace {

// The parser allocates for every token and frees it all at the end, most of its time on a
// page with a body: one parse takes its memory from an arena of its thread, a pointer bump,
// and gives it back at once. Past kMostArena bytes (a huge page) it takes from the heap.
class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  static void* Allocate(void* arena, std::size_t size) {
    return static_cast<ParseArena*>(arena)->Take(size);
  }
  static void Deallocate(void* arena, void* pointer) {
    static_cast<ParseArena*>(arena)->Give(pointer);
  }

  // Ready for the next parse: everything taken is given back, and the first chunk kept.
  void Reset() {
    if (chunks_.size() > 1) chunks_.resize(1);
    used_ = 0;
    total_ = chunks_.empty() ? 0 : chunks_[0].size;
    used_heap_ = false;
  }
  // Whether a parse took from the heap: then its tree must be freed node by node.
  bool used_heap() const { return used_heap_; }

 private:
  static constexpr std::size_t kFirstChunk = 256 * 1024;
  static constexpr std::size_t kMostArena = 64 * 1024 * 1024;
  static constexpr std::size_t kAlign = alignof(std::max_align_t);

  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };

  void* Take(std::size_t size) {
    size = (size + kAlign - 1) / kAlign * kAlign;
    if (chunks_.empty() || used_ + size > chunks_.back().size) {
      const std::size_t wanted =
          std::max(size, chunks_.empty() ? kFirstChunk : 2 * chunks_.back().size);
      if (total_ + wanted > kMostArena) {
        used_heap_ = true;
        return std::malloc(size);
      }
      chunks_.push_back(Chunk{std::make_unique<char[]>(wanted), wanted});
      total_ += wanted;
      used_ = 0;
    }
    void* pointer = chunks_.back().bytes.get() + used_;
    used_ += size;
    return pointer;
  }

  void Give(void* pointer) {
    const char* at = static_cast<const char*>(pointer);
    for (const Chunk& chunk : chunks_) {
      if (at >= chunk.bytes.get() && at < chunk.bytes.get() + chunk.size) return;
    }
    std::free(pointer);  // taken from the heap, past the arena's size
  }

  std::vector<Chunk> chunks_;
  std::size_t used_ = 0;   // in the last chunk
  std::size_t total_ = 0;  // of every chunk
  bool used_heap_ = false;
};

// Whether `name` (as written) is one of `sorted` (lower case, sorted): the scanner asks it
// of every tag, so it lowers the name once and searches.
template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& sorted) {
  char lowered[16];
  if (name.size() > sizeof lowered) return false;
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = AsciiLower(name[i]);
  return std::binary_search(sorted.begin(), sorted.end(), std::string_view(lowered, name.size()));
}

// Elements that never stay open, or that the parser closes by itself when their like
// follows: they add nothing to the depth.
bool AddsNoDepth(std::string_view name) {
  static constexpr std::array<std::string_view, 39> kNames = {
      "area",     "base",  "basefont", "bgsound", "body",  "br",    "caption",  "col",
      "colgroup", "dd",    "dt",       "embed",   "frame", "head",  "hr",       "html",
      "img",      "input", "keygen",   "li",      "link",  "meta",  "optgroup", "option",
      "p",        "param", "rb",       "rp",      "rt",    "rtc",   "source",   "tbody",
      "td",       "tfoot", "th",       "thead",   "tr",    "track", "wbr"};
  return IsOneOf(name, kNames);
}

// Elements whose text the tokenizer reads as text, to their end tag.
bool HoldsRawText(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "iframe", "noembed", "noframes", "script", "style", "textarea", "title", "xmp"};
  return IsOneOf(name, kNames);
}

}  // namespace

PageBound BoundForParser(std::string_view html) {
  // Past these a page of piled-up tags costs the parser time with the square of its length
  // (each token walks the open elements, each attribute the tag's others). Browsers stop
  // nesting at 512 too.
  constexpr std::size_t kMostDepth = 512;
  constexpr std::size_t kMostAttributes = 256;
  std::size_t depth = 0;
  std::size_t foreign = 0;  // open <svg> and <math>, where "/>" closes what it opens
  const std::size_t size = html.size();
  const auto skip_to = [&](std::size_t at, std::string_view text) {
    const std::size_t found = html.find(text, at);
    return found == std::string_view::npos ? size : found + text.size();
  };
  for (std::size_t at = html.find('<'); at < size; at = html.find('<', at)) {
    const std::size_t tag = at;
    if (html.compare(at, 4, "<!--") == 0) {
      at = skip_to(at + 4, "-->");
      continue;
    }
    if (at + 1 < size && (html[at + 1] == '!' || html[at + 1] == '?')) {
      at = skip_to(at + 2, ">");
      continue;
    }
    const bool end = at + 1 < size && html[at + 1] == '/';
    std::size_t name_start = at + (end ? 2 : 1);
    if (name_start >= size || !IsAsciiLetter(html[name_start])) {
      ++at;
      continue;
    }
    std::size_t i = name_start;
    while (i < size && !IsAsciiSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
    const std::string_view name = html.substr(name_start, i - name_start);
    // The attributes, as the tokenizer splits them.
    std::size_t attributes = 0;
    bool self_closing = false;
    while (i < size && html[i] != '>') {
      if (IsAsciiSpace(html[i]) || html[i] == '/') {
        self_closing = html[i] == '/';
        ++i;
        continue;
      }
      self_closing = false;
      if (++attributes > kMostAttributes && !end) {
        return {tag, "a tag with more than 256 attributes"};
      }
      while (i < size && !IsAsciiSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
             html[i] != '=') {
        ++i;
      }
      while (i < size && IsAsciiSpace(html[i])) ++i;
      if (i < size && html[i] == '=') {
        ++i;
        while (i < size && IsAsciiSpace(html[i])) ++i;
        if (i < size && (html[i] == '"' || html[i] == '\'')) {
          const std::size_t close = html.find(html[i], i + 1);
          i = close == std::string_view::npos ? size : close + 1;
        } else {
          while (i < size && !IsAsciiSpace(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    at = std::min(i + 1, size);
    const bool foreign_root = EqualsIgnoringCase(name, "svg") || EqualsIgnoringCase(name, "math");
    if (end) {
      if (foreign_root && foreign > 0) --foreign;
      if (!AddsNoDepth(name) && depth > 0) --depth;
      continue;
    }
    if (EqualsIgnoringCase(name, "plaintext")) break;  // the rest is its text
    if (HoldsRawText(name)) {
      // Its text runs to "</name", case ignored.
      std::size_t close = html.find("</", at);
      while (close != std::string_view::npos &&
             !EqualsIgnoringCase(html.substr(close + 2, name.size()), name)) {
        close = html.find("</", close + 2);
      }
      at = close == std::string_view::npos ? size : close;
      continue;
    }
    if ((self_closing && foreign > 0) || AddsNoDepth(name)) continue;
    if (foreign_root) ++foreign;
    if (++depth > kMostDepth) return {tag, "elements nested more than 512 deep"};
  }
  return {size, nullptr};
}

void ParseHtml(std::string_view html, PageBound& bound,
               const std::function<void(const GumboNode*)>& read) {
  bound = BoundForParser(html);
  html = html.substr(0, bound.length);
  thread_local ParseArena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::Allocate;
  options.deallocator = &ParseArena::Deallocate;
  options.userdata = &arena;
  // No parse error is kept: the rules never read them, and each holds a copy of the stack of
  // open elements, so that a page of unclosed tags cost memory with the square of its length.
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  read(output->root);
  // All in the arena, the tree goes with it, unwalked.
  if (arena.used_heap()) gumbo_destroy_output(&options, output);
  arena.Reset();
}

}  // namespace crear

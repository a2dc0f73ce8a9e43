#include "engine/pages/html_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/pages/char_refs.h"
#include "platform/text.h"

namespace crear {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Code points that an HTML5 parser's decoder takes for U+FFFD: controls but white space,
// and the noncharacters.
bool IsForbidden(char32_t c) {
  return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) ||
         (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) == 0xFFFE ||
         (c & 0xFFFF) == 0xFFFF;
}

// Whether a byte of text may need DecodedText's work: controls, "&", and all past ASCII.
constexpr bool NeedsWork(unsigned char c, bool refs) {
  return c < 0x20 || c >= 0x7F || (refs && c == '&');
}

// One character of `text` from `at` as the parser's decoder reads it: how many bytes it
// takes, and whether it stands (false: U+FFFD in its place). The decoder is strict UTF-8
// (no overlong forms, surrogates or code points past U+10FFFF): a byte that breaks a
// sequence ends it, and is read again; a sequence cut off by the end takes the rest.
std::pair<std::size_t, bool> ReadUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, !IsForbidden(lead)};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char least = 0x80, most = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) least = 0xA0;
    if (lead == 0xED) most = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) least = 0x90;
    if (lead == 0xF4) most = 0x8F;
  } else {
    return {1, false};  // no lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {text.size() - at, false};
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (next < (i == 1 ? least : 0x80) || next > (i == 1 ? most : 0xBF)) return {i, false};
    code = (code << 6) | (next & 0x3F);
  }
  return {length, !IsForbidden(code)};
}

}  // namespace

std::string_view DecodedText(std::string_view raw, const CharRefContext* refs, std::string& scratch,
                             bool drop_nul) {
  const bool with_refs = refs != nullptr;
  std::size_t at = 0;
  while (at < raw.size() && !NeedsWork(static_cast<unsigned char>(raw[at]), with_refs)) ++at;
  if (at == raw.size()) return raw;
  scratch.assign(raw.substr(0, at));
  while (at < raw.size()) {
    const char c = raw[at];
    if (!NeedsWork(static_cast<unsigned char>(c), with_refs) || c == '\t' || c == '\n' ||
        c == '\f') {
      scratch += c;
      ++at;
    } else if (c == '\r') {
      scratch += '\n';
      at += at + 1 < raw.size() && raw[at + 1] == '\n' ? 2 : 1;
    } else if (c == '\0') {
      if (!drop_nul) scratch += kReplacement;
      ++at;
    } else if (c == '&') {
      const std::size_t taken = DecodeCharRef(raw.substr(at + 1), *refs, scratch);
      if (taken == 0) scratch += '&';
      at += 1 + taken;
    } else {
      const auto [width, stands] = ReadUtf8(raw, at);
      if (stands) {
        scratch += raw.substr(at, width);
      } else {
        scratch += kReplacement;
      }
      at += width;
    }
  }
  return scratch;
}

std::optional<std::string_view> TokenValue(const HtmlToken& token, std::string_view name,
                                           std::deque<std::string>& scratch) {
  for (const TokenAttribute& attribute : token.attributes) {
    if (!EqualsIgnoringCase(attribute.name, name)) continue;
    const CharRefContext refs{.in_attribute = true, .allowed = attribute.quote};
    std::string& room = scratch.emplace_back();
    return DecodedText(attribute.raw, &refs, room);
  }
  return std::nullopt;
}

std::size_t HtmlTokenizer::SkipTo(std::size_t from, std::string_view text) const {
  const std::size_t found = html_.find(text, std::min(from, html_.size()));
  return found == std::string_view::npos ? html_.size() : found + text.size();
}

bool HtmlTokenizer::Next(HtmlToken& token) {
  const std::size_t size = html_.size();
  while (at_ < size) {
    token.attributes.clear();
    token.self_closing = false;
    token.bare = false;
    token.name = {};
    const std::size_t start = at_;
    const auto text_to_next_tag = [&](std::size_t from) {
      const std::size_t next = html_.find('<', from);
      at_ = next == std::string_view::npos ? size : next;
      token.kind = TokenKind::kText;
      token.text = html_.substr(start, at_ - start);
      return true;
    };
    if (html_[at_] != '<') return text_to_next_tag(at_);
    const char after = at_ + 1 < size ? html_[at_ + 1] : '\0';
    if (at_ + 1 < size && IsAsciiLetter(after)) {
      if (ReadTag(at_ + 1, false, token)) return true;
      continue;  // cut off by the end
    }
    if (after == '/' && at_ + 1 < size) {
      if (at_ + 2 >= size) return text_to_next_tag(size);
      if (IsAsciiLetter(html_[at_ + 2])) {
        if (ReadTag(at_ + 2, true, token)) return true;
        continue;
      }
      if (html_[at_ + 2] == '>') {
        at_ += 3;
        passed_empty_end_tag_ = true;
        continue;
      }
      at_ = SkipTo(at_ + 2, ">");  // a bogus comment
      token.kind = TokenKind::kComment;
      return true;
    }
    if (after == '!' && at_ + 1 < size) {
      token.kind = TokenKind::kComment;
      const std::string_view rest = html_.substr(at_ + 2);
      if (rest.starts_with("--")) {
        const std::string_view body = rest.substr(2);
        if (body.starts_with(">")) {
          at_ += 5;
        } else if (body.starts_with("->")) {
          at_ += 6;
        } else {
          at_ = std::min(SkipTo(at_ + 4, "-->"), SkipTo(at_ + 4, "--!>"));
        }
        return true;
      }
      if (rest.size() >= 7 && EqualsIgnoringCase(rest.substr(0, 7), "doctype")) {
        token.kind = TokenKind::kDoctype;
      } else if (cdata_ && rest.starts_with("[CDATA[")) {
        at_ = SkipTo(at_ + 9, "]]>");  // text of foreign content
        passed_cdata_ = true;
        return true;
      }
      at_ = SkipTo(at_ + 2, ">");
      return true;
    }
    if (after == '?' && at_ + 1 < size) {
      at_ = SkipTo(at_ + 2, ">");
      token.kind = TokenKind::kComment;
      return true;
    }
    return text_to_next_tag(at_ + 1);  // a "<" that opens nothing
  }
  return false;
}

bool HtmlTokenizer::IsNewName(const HtmlToken& token, std::string_view name) {
  // Most tags have a few attributes, looked through; past those the names' hashes are kept
  // too, so that a tag of thousands costs no time with the square of their number.
  constexpr std::size_t kLookedThrough = 16;
  const auto same = [name](const TokenAttribute& other) {
    return EqualsIgnoringCase(other.name, name);
  };
  const std::vector<TokenAttribute>& attributes = token.attributes;
  if (attributes.size() < kLookedThrough) {
    if (attributes.empty()) names_.clear();
    return std::none_of(attributes.begin(), attributes.end(), same);
  }
  const auto hash = [](std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, over the lowered name
    for (const char c : text)
      h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
    return h;
  };
  if (names_.empty()) {
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      names_.emplace(hash(attributes[i].name), i);
    }
  }
  const std::uint64_t key = hash(name);
  const auto [first, last] = names_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (same(attributes[it->second])) return false;
  }
  names_.emplace(key, attributes.size());
  return true;
}

bool HtmlTokenizer::ReadTag(std::size_t name_start, bool end, HtmlToken& token) {
  const std::size_t size = html_.size();
  std::size_t i = name_start;
  while (i < size && !IsHtmlSpace(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
  name_.assign(html_.substr(name_start, i - name_start));
  for (char& c : name_) c = AsciiLower(c);
  token.kind = end ? TokenKind::kEndTag : TokenKind::kStartTag;
  token.name = name_;
  token.bare = end && i < size && html_[i] == '>';
  const auto cut_off = [&] {
    at_ = size;
    return false;
  };
  // The attributes, as the tokenizer's states read them.
  while (true) {
    while (i < size && IsHtmlSpace(html_[i])) ++i;
    if (i >= size) return cut_off();
    if (html_[i] == '>') break;
    if (html_[i] == '/') {
      if (i + 1 >= size) return cut_off();
      if (html_[i + 1] == '>') {
        token.self_closing = true;
        ++i;
        break;
      }
      ++i;
      continue;
    }
    // A name: its first character may be anything, "=" too; a NUL there the parser drops.
    const std::size_t attr_start = html_[i] == '\0' ? i + 1 : i;
    ++i;
    while (i < size && !IsHtmlSpace(html_[i]) && html_[i] != '/' && html_[i] != '>' &&
           html_[i] != '=') {
      ++i;
    }
    TokenAttribute attribute{html_.substr(attr_start, i - attr_start), {}, '\0'};
    while (i < size && IsHtmlSpace(html_[i])) ++i;
    const bool valued = i < size && html_[i] == '=';
    if (valued) {
      ++i;
      while (i < size && IsHtmlSpace(html_[i])) ++i;
      if (i >= size) return cut_off();
      if (html_[i] == '"' || html_[i] == '\'') {
        attribute.quote = html_[i];
        const std::size_t close = html_.find(attribute.quote, i + 1);
        if (close == std::string_view::npos) return cut_off();
        attribute.raw = html_.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (html_[i] != '>') {
        const std::size_t value_start = i;
        while (i < size && !IsHtmlSpace(html_[i]) && html_[i] != '>') ++i;
        attribute.raw = html_.substr(value_start, i - value_start);
      }
    }
    if (end) continue;
    if (IsNewName(token, attribute.name)) {
      token.attributes.push_back(attribute);
    } else if (!valued) {
      passed_repeated_bare_attribute_ = true;
    }
  }
  at_ = i + 1;
  return true;
}

std::string_view HtmlTokenizer::ReadRaw(RawText raw, std::string_view name) {
  const std::size_t size = html_.size();
  const std::size_t start = at_;
  // Whether an end tag of `name` begins at `at` ("</name" and white space, "/" or ">").
  const auto closes_at = [&](std::size_t at) {
    const std::size_t after = at + 2 + name.size();
    return after < size && html_[at + 1] == '/' &&
           EqualsIgnoringCase(html_.substr(at + 2, name.size()), name) &&
           (IsHtmlSpace(html_[after]) || html_[after] == '/' || html_[after] == '>');
  };
  std::size_t end = size;
  if (raw != RawText::kScript) {
    for (std::size_t at = html_.find("</", start); at != std::string_view::npos;
         at = html_.find("</", at + 2)) {
      if (closes_at(at)) {
        end = at;
        break;
      }
    }
  } else {
    // A script's text, by the tokenizer's script states: within "<!--" ... "-->" a
    // "<script" hides the end tags up to its own "</script".
    enum { kData, kEscaped, kDoubleEscaped } state = kData;
    const auto word_at = [&](std::size_t at, std::string_view word) {
      const std::size_t after = at + word.size();
      return after < size && EqualsIgnoringCase(html_.substr(at, word.size()), word) &&
             (IsHtmlSpace(html_[after]) || html_[after] == '/' || html_[after] == '>');
    };
    for (std::size_t at = start; at < size; ++at) {
      const char c = html_[at];
      if (c == '<') {
        if (state != kDoubleEscaped && closes_at(at)) {
          end = at;
          break;
        }
        if (state == kData && html_.compare(at, 4, "<!--") == 0) {
          state = kEscaped;
          at += 3;
          // "<!--" leaves the tokenizer after two dashes: a ">" now ends the escape.
          while (at + 1 < size && html_[at + 1] == '-') ++at;
          if (at + 1 < size && html_[at + 1] == '>') state = kData, ++at;
          continue;
        }
        if (state == kEscaped && word_at(at + 1, "script")) {
          state = kDoubleEscaped;
          at += 6;
          continue;
        }
        if (state == kDoubleEscaped && at + 1 < size && html_[at + 1] == '/' &&
            word_at(at + 2, "script")) {
          state = kEscaped;
          at += 7;
          continue;
        }
      } else if (c == '-' && state != kData && html_.compare(at, 3, "-->") == 0) {
        state = kData;
        at += 2;
      }
    }
  }
  at_ = end;
  if (end < size) {
    HtmlToken dropped;
    Next(dropped);  // the end tag
  }
  return html_.substr(start, end - start);
}

}  // namespace crear

/*
 * Replaces the five XML special characters by entities and turns them back. The writers share
 * AppendEscaped and differ in the entity for the apostrophe; AppendXmlText first filters out
 * control characters. They append to the caller's string, so a document can be built in one
 * buffer. XmlUnescape reads back the XML form, not the numeric apostrophe of the HTML one.
 */
#include "engine/protocol/xml_escape.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace crear {

namespace {

// The five special characters as entities, the apostrophe as `apostrophe`.
void AppendEscaped(std::string& out, std::string_view url, const char* apostrophe) {
  // One look at a table a byte: find_first_of would search its set for every byte.
  static constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    // The cast keeps the index within 0 to 255 where char is signed; the lookup below needs it for
    // UTF-8 bytes.
    for (char c : std::string_view("&'\"<>")) special[static_cast<unsigned char>(c)] = true;
    return special;
  }();
  std::size_t kept_from = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    // Plain text is copied in runs: for "a&b" this adds "a", the switch adds the entity, and the
    // last append adds "b".
    out.append(url, kept_from, i - kept_from);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += apostrophe;
        break;
      case '"':
        out += "&quot;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += "&lt;";
    }
    kept_from = i + 1;
  }
  // When a special character came last, kept_from equals the size and this appends nothing.
  out.append(url, kept_from);
}

}  // namespace

void AppendEscapedUrl(std::string& out, std::string_view text) {
  AppendEscaped(out, text, "&apos;");
}

void AppendEscapedHtml(std::string& out, std::string_view text) {
  AppendEscaped(out, text, "&#39;");
}

std::string EscapeURL(std::string_view sURL) {
  std::string out;
  out.reserve(sURL.size() + 16);
  AppendEscapedUrl(out, sURL);
  return out;
}

std::optional<std::string> XmlUnescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // Each entity is replaced once and its result is not read again, so "&amp;lt;" gives "&lt;"
    // and not "<".
    const auto entity =
        std::find_if(std::begin(kEntities), std::end(kEntities),
                     [&](const auto& e) { return text.substr(i).starts_with(e.first); });
    if (entity == std::end(kEntities)) return std::nullopt;
    out += entity->second;
    // One less than the entity's length, since the loop adds the last step.
    i += entity->first.size() - 1;
  }
  return out;
}

void AppendXmlText(std::string& out, std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
    // allows. The unsigned byte matters: as signed chars, UTF-8 bytes would be negative and be
    // dropped.
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    kept += c;
  }
  AppendEscapedUrl(out, kept);
}

}  // namespace crear

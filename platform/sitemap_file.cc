#include "platform/sitemap_file.h"

#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line ends are converted in one pass over the bytes, so that a sitemap of a hundred
// megabytes takes no longer than reading it.
std::string WithLineEnds(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
      continue;
    }
    out += line_end;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// Where a character stands in an XML document, for what may stand for it there.
enum class XmlPlace { kText, kTag, kValue, kComment, kInstruction, kCData, kDeclaration };

// `text` (UTF-8) in Windows-1252 for an XML file. A character the code page cannot hold
// becomes a character reference where XML reads references (text and attribute values),
// so that every reader gets the character back, and "?" where it does not (comments,
// processing instructions, CDATA sections, names, declarations).
std::string Utf8ToWindows1252ForXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  XmlPlace place = XmlPlace::kText;
  char quote = 0;
  const auto at = [&](std::size_t i, std::string_view mark) {
    return text.compare(i, mark.size(), mark) == 0;
  };
  // At the closing mark `end`, copies all but its last character (copied below) and goes
  // back to text.
  const auto leave = [&](std::size_t& i, std::string_view end) {
    if (!at(i, end)) return;
    out += end.substr(0, end.size() - 1);
    i += end.size() - 1;
    place = XmlPlace::kText;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      switch (place) {
        case XmlPlace::kText:
          if (at(i, "<!--"))
            place = XmlPlace::kComment;
          else if (at(i, "<![CDATA["))
            place = XmlPlace::kCData;
          else if (at(i, "<?"))
            place = XmlPlace::kInstruction;
          else if (at(i, "<!"))
            place = XmlPlace::kDeclaration;
          else if (c == '<')
            place = XmlPlace::kTag;
          break;
        case XmlPlace::kTag:
          if (c == '"' || c == '\'') {
            place = XmlPlace::kValue;
            quote = c;
          } else if (c == '>') {
            place = XmlPlace::kText;
          }
          break;
        case XmlPlace::kValue:
          if (c == quote) place = XmlPlace::kTag;
          break;
        case XmlPlace::kComment:
          leave(i, "-->");
          break;
        case XmlPlace::kInstruction:
          leave(i, "?>");
          break;
        case XmlPlace::kCData:
          leave(i, "]]>");
          break;
        case XmlPlace::kDeclaration:
          if (c == '>') place = XmlPlace::kText;
          break;
      }
      out += text[i++];
      continue;
    }
    const std::optional<char32_t> cp = NextUtf8(text, i);
    if (!cp) {  // not UTF-8: no character to keep
      out += '?';
      ++i;
      continue;
    }
    if (const std::optional<char> byte = Windows1252ByteOf(*cp)) {
      out += *byte;
    } else if (place == XmlPlace::kText || place == XmlPlace::kValue) {
      out += "&#x";
      bool digits = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (*cp >> shift) & 0xF;
        if (digit == 0 && !digits && shift > 0) continue;
        digits = true;
        out += "0123456789ABCDEF"[digit];
      }
      out += ';';
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::string BuildCorrectPath(const std::string& sPath, const std::string& sFile) {
  return JoinWithOneSeparator(sPath, sFile, '/');
}

DecodedText DecodeSitemapFile(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark) && IsValidUtf8(bytes)) {
    return {WithLineEnds(bytes.substr(kByteOrderMark.size()), "\r\n"), TextEncoding::kUtf8WithMark};
  }
  if (IsValidUtf8(bytes)) return {WithLineEnds(bytes, "\r\n"), TextEncoding::kUtf8};
  return {Windows1252ToUtf8(WithLineEnds(bytes, "\r\n")), TextEncoding::kWindows1252};
}

std::string EncodeSitemapFile(std::string_view text, TextEncoding encoding) {
  std::string utf8(text);
  if (utf8.empty() || (utf8.back() != '\n' && utf8.back() != '\r')) utf8 += "\r\n";
  switch (encoding) {
    case TextEncoding::kUtf8:
      return utf8;
    case TextEncoding::kUtf8WithMark:
      return std::string(kByteOrderMark) + utf8;
    case TextEncoding::kWindows1252:
      // The file stays in the encoding its declaration names.
      return Utf8ToWindows1252ForXml(utf8);
  }
  return utf8;
}

std::string PaneText(std::string_view text) { return WithLineEnds(text, "\n"); }

std::string CrLfText(std::string_view pane_text) {
  std::string text;
  text.reserve(pane_text.size() + pane_text.size() / 32);
  for (std::size_t i = 0; i < pane_text.size(); ++i) {
    const char c = pane_text[i];
    const bool separator = c == '\xE2' && i + 2 < pane_text.size() && pane_text[i + 1] == '\x80' &&
                           (pane_text[i + 2] == '\xA8' || pane_text[i + 2] == '\xA9');
    if (separator || c == '\n') {
      text += "\r\n";
      if (separator) i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace crear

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
      if (std::optional<std::string> bytes = Utf8ToWindows1252(utf8)) return std::move(*bytes);
      return utf8;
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

/*
 * Converts between pane text, file bytes and path; only the final line end is decided here.
 */
#include "window/sitemap_file.h"

#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {
std::string BuildCorrectPath(const std::string& sPath, const std::string& sFile) {
  return JoinWithOneSeparator(sPath, sFile, '/');
}

std::string SitemapFileBytes(std::string_view editor_text) {
  std::string bytes(editor_text);
  // Emptiness is tested first because back() needs a character; empty text becomes a single CR LF.
  if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) bytes += "\r\n";
  return bytes;
}

std::string SitemapFileText(std::string_view bytes) { return DecodeTextFile(bytes); }

}  // namespace crear

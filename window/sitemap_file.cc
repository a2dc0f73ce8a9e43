#include "window/sitemap_file.h"

#include "platform/text_encoding.h"

namespace crear {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string BuildCorrectPath(const std::string& sPath, const std::string& sFile) {
  std::string path(TrimBlanks(sPath));
  if (path.empty() || path.back() != '/') path += '/';
  std::string_view file = sFile;
  if (!file.empty() && file.front() == '/') file.remove_prefix(1);
  path += TrimBlanks(file);
  return path;
}

std::string SitemapFileBytes(std::string_view editor_text) {
  std::string bytes(editor_text);
  if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) bytes += "\r\n";
  return bytes;
}

std::string SitemapFileText(std::string_view bytes) { return DecodeTextFile(bytes); }

}  // namespace crear

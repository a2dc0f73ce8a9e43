#include "app/sitemap_changes.h"

#include <libxml/xmlreader.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "app/sitemap_files.h"
#include "app/sitemap_output.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"

namespace crear {
namespace {

// The locs of a sitemap or index document, with their lastmods, and whether it is an index.
SitemapUrls ReadXml(const std::string& text, bool* index) {
  SitemapUrls urls;
  std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
      xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  if (!reader) return urls;
  xmlTextReaderSetStructuredErrorHandler(
      reader.get(), [](void*, xmlErrorPtr) {}, nullptr);
  std::string field, value;
  while (xmlTextReaderRead(reader.get()) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    const int depth = xmlTextReaderDepth(reader.get());
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
    if (type == XML_READER_TYPE_ELEMENT && depth == 0) {
      *index = std::strcmp(name, "sitemapindex") == 0;
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
      urls.emplace_back();
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 2) {
      field = name;
      value.clear();
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && depth == 3) {
      value += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 2 && !urls.empty()) {
      if (field == "loc") urls.back().first = value;
      if (field == "lastmod") urls.back().second = value;
      field.clear();
    }
  }
  std::erase_if(urls, [](const auto& url) { return url.first.empty(); });
  return urls;
}

// The bytes of the file at `path`, gunzipped where they are gzip; none where it cannot be
// read (as at a first run).
std::optional<std::string> ReadSitemapFile(const std::string& path) {
  try {
    std::string bytes = RealFileSystem().OpenForReading(path)->ReadUpTo(kMaxBytes + 1);
    if (bytes.starts_with("\x1f\x8b")) bytes = Gunzip(bytes, path);
    return bytes;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

SitemapUrls UrlsOfSitemapText(const std::string& text) {
  bool index = false;
  if (text.find('<') != std::string::npos) return ReadXml(text, &index);
  SitemapUrls urls;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) urls.emplace_back(std::move(line), std::string());
    at = end + 1;
  }
  return urls;
}

SitemapUrls UrlsOfSitemapSet(const std::string& file) {
  const std::optional<std::string> text = ReadSitemapFile(file);
  if (!text) return {};
  bool index = false;
  SitemapUrls urls =
      text->find('<') != std::string::npos ? ReadXml(*text, &index) : UrlsOfSitemapText(*text);
  if (!index) return urls;
  // An index: the URLs of its children that lie beside it, as this program names them.
  SitemapUrls all;
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  for (const std::string& name : ChildrenOfIndex(file, *text)) {
    if (const std::optional<std::string> child = ReadSitemapFile(folder + name)) {
      SitemapUrls some = UrlsOfSitemapText(*child);
      all.insert(all.end(), std::make_move_iterator(some.begin()),
                 std::make_move_iterator(some.end()));
    }
  }
  return all;
}

std::string ChangesBetween(const SitemapUrls& before, const SitemapUrls& after) {
  std::unordered_map<std::string_view, std::string_view> old;
  for (const auto& [url, lastmod] : before) old.emplace(url, lastmod);
  std::unordered_set<std::string_view> kept;
  std::string changes;
  for (const auto& [url, lastmod] : after) {
    kept.insert(url);
    const auto it = old.find(url);
    if (it == old.end()) {
      changes.append("+ ").append(url).append("\n");
    } else if (!it->second.empty() && !lastmod.empty() && it->second != lastmod) {
      // Another date; where either set has none (a text sitemap), nothing can be told.
      changes.append("~ ").append(url).append("\n");
    }
  }
  for (const auto& [url, lastmod] : before) {
    if (!kept.contains(url)) changes.append("- ").append(url).append("\n");
  }
  return changes;
}

}  // namespace crear

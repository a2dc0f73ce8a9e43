#include "app/sitemap_changes.h"

#include <libxml/xmlreader.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include "app/sitemap_files.h"
#include "app/sitemap_output.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "platform/text.h"
#include "platform/text_arena.h"

namespace crear {
namespace {

// A lastmod as its hash, in 63 bits and never 0, which stands for none.
std::uint64_t HashOf(std::string_view text) {
  const std::uint64_t hash = std::hash<std::string_view>{}(text) >> 1;
  return hash == 0 ? 1 : hash;
}

// Calls `visit` with the loc and lastmod of each entry of a sitemap or index document;
// says whether it is an index. "" when the document was read whole, else why not.
std::string ReadXml(const std::string& text, bool* index,
                    const std::function<void(std::string_view, std::string_view)>& visit) {
  std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
      xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeTextReader);
  if (!reader) return "cannot be parsed";
  xmlTextReaderSetStructuredErrorHandler(
      reader.get(), [](void*, xmlErrorPtr) {}, nullptr);
  std::string field, value, loc, lastmod;
  bool root_seen = false, in_entry = false;
  int result;
  while ((result = xmlTextReaderRead(reader.get())) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    const int depth = xmlTextReaderDepth(reader.get());
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
    if (type == XML_READER_TYPE_ELEMENT && depth == 0) {
      root_seen = true;
      *index = std::strcmp(name, "sitemapindex") == 0;
      if (!*index && std::strcmp(name, "urlset") != 0) return "is not a sitemap";
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
      in_entry = true;
      loc.clear();
      lastmod.clear();
      if (xmlTextReaderIsEmptyElement(reader.get()) == 1) in_entry = false;
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 2) {
      field = name;
      value.clear();
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && depth == 3) {
      value += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 2 && in_entry) {
      if (field == "loc") loc = value;
      if (field == "lastmod") lastmod = value;
      field.clear();
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1 && in_entry) {
      in_entry = false;
      if (!loc.empty()) visit(loc, lastmod);
    }
  }
  if (result != 0 || !root_seen) return "is cut short or not well-formed XML";
  return {};
}

// The bytes of the regular file at `path`, gunzipped where they are gzip, no more than
// one sitemap file may hold; `why` says what kept them from being read whole. None where
// nothing stands there (a first run).
std::optional<std::string> ReadSitemapFile(const std::string& path, std::string& why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  try {
    std::string bytes = RealFileSystem().OpenForReading(path)->ReadUpTo(kMaxBytes + 1);
    if (bytes.starts_with("\x1f\x8b")) bytes = Gunzip(bytes, path, kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
      why = "holds more than the protocol's " + std::to_string(kMaxBytes) + " bytes";
      bytes.resize(kMaxBytes);
    }
    return bytes;
  } catch (const Failure& failure) {
    why = "cannot be read: " + failure.info().Description;
    return std::nullopt;
  }
}

}  // namespace

// The earlier set's URLs, each once, in order, with an open-addressing index on them.
// The earlier set's URLs, each once, in order, with what the new set says of them.
struct ChangesList::Table {
  // Each URL's lastmod as a hash (0: none), its top bit set once the new set has it.
  static constexpr std::uint64_t kSeen = std::uint64_t{1} << 63;
  TextSet texts;
  std::deque<std::uint64_t> urls;  // by the texts' numbers

  std::uint64_t* Find(std::string_view text) {
    const std::int64_t found = texts.Find(text);
    return found < 0 ? nullptr : &urls[static_cast<std::size_t>(found)];
  }
  void Add(std::string_view text, std::uint64_t lastmod) {
    bool added = false;
    texts.Intern(text, &added);
    if (added) urls.push_back(lastmod);  // listed twice: once is enough
  }
};

ChangesList::ChangesList(const std::string& file) : table_(std::make_unique<Table>()) {
  Read(file, true);
}

ChangesList::~ChangesList() = default;

void ChangesList::Add(std::string_view url, std::string_view lastmod) {
  table_->Add(url, lastmod.empty() ? 0 : HashOf(lastmod));
}

void ChangesList::Read(const std::string& file, bool children_allowed) {
  std::string why;
  const std::optional<std::string> text = ReadSitemapFile(file, why);
  // The first thing found wrong is the one said.
  const auto note = [this, &file](const std::string& problem) {
    if (unreadable_.empty() && !problem.empty()) unreadable_ = file + " " + problem;
  };
  note(why);
  if (!text) return;
  if (text->find('<') == std::string::npos) {
    // The text format: one URL a line.
    std::uint64_t lines = 0;
    ForEachLine(*text, [&](std::string_view line) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!line.empty() && ++lines <= kMaxEntries) Add(line, {});
    });
    if (lines > kMaxEntries)
      note("holds more than the protocol's " + std::to_string(kMaxEntries) + " URLs");
    return;
  }
  bool index = false;
  std::uint64_t locs = 0;
  note(ReadXml(*text, &index, [&](std::string_view loc, std::string_view lastmod) {
    if (++locs <= kMaxEntries && !index) Add(loc, lastmod);
  }));
  if (locs > kMaxEntries) {
    note("holds more than the protocol's " + std::to_string(kMaxEntries) + " entries");
  }
  if (!index) return;
  if (!children_allowed) return note("is an index inside an index");
  // An index: the URLs of its children that lie beside it, as this program names them.
  const std::vector<std::string> names = ChildrenOfIndex(file, *text);
  if (names.size() < std::min<std::uint64_t>(locs, kMaxEntries)) {
    note("names " + std::to_string(locs) + " sitemaps, of which " + std::to_string(names.size()) +
         " lie beside it");
  }
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  for (const std::string& name : names) Read(folder + name, false);
}

void ChangesList::Entry(std::string_view url, std::string_view lastmod, std::string& out) {
  std::uint64_t* old = table_->Find(url);
  if (old == nullptr) {
    out.append("+ ").append(url).append("\n");
    return;
  }
  const std::uint64_t was = *old & ~Table::kSeen;
  *old |= Table::kSeen;
  // Another date; where either set has none (a text sitemap), nothing can be told.
  if (was != 0 && !lastmod.empty() && was != HashOf(lastmod)) {
    out.append("~ ").append(url).append("\n");
  }
}

void ChangesList::HoldBack(const std::string& url, bool below) {
  if (below) {
    held_below_.push_back(url);
  } else {
    held_urls_.insert(url);
  }
}

void ChangesList::Removed(std::string& out) {
  for (std::uint32_t i = 0; i < table_->urls.size(); ++i) {
    if (table_->urls[i] & Table::kSeen) continue;
    const std::string_view url = table_->texts.Get(i);
    if (held_urls_.contains(std::string(url)) ||
        std::any_of(held_below_.begin(), held_below_.end(),
                    [url](const std::string& prefix) { return url.starts_with(prefix); })) {
      ++held_back_;
      continue;
    }
    out.append("- ").append(url).append("\n");
  }
}

}  // namespace crear

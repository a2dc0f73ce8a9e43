#include "app/check/sitemap_check.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/check/schemas.h"
#include "app/sets/sitemap_reader.h"
#include "engine/pages/news_entry.h"
#include "engine/pages/page_links.h"
#include "engine/protocol/protocol.h"
#include "engine/protocol/w3c_date.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "platform/text.h"
#include "platform/text_encoding.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// Past this many problems a file is plainly not a sitemap; the rest are counted.
constexpr std::size_t kMostProblems = 1000;

// The schemas that kSitemap09 imports, served from the program by their file names; any
// other entity is refused, so that no check reads a file or the network it was not given.
xmlParserInputPtr BuiltInSchemas(const char* url, const char*, xmlParserCtxtPtr context) {
  std::string_view name = url != nullptr ? url : "";
  name = name.substr(name.rfind('/') + 1);
  const char* text = name == "sitemap-image-1.1.xsd"    ? kSitemapImage11
                     : name == "sitemap-xhtml-link.xsd" ? kSitemapXhtmlLink
                     : name == "sitemap-video-1.1.xsd"  ? kSitemapVideo11
                     : name == "sitemap-news-0.9.xsd"   ? kSitemapNews09
                                                        : nullptr;
  if (text == nullptr) return nullptr;
  return xmlNewStringInputStream(context, reinterpret_cast<const xmlChar*>(text));
}

// The schema in `text`, its imports served by BuiltInSchemas.
std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> ParseSchema(const char* text) {
  const xmlExternalEntityLoader before = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(BuiltInSchemas);
  std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxtPtr)> parser(
      xmlSchemaNewMemParserCtxt(text, static_cast<int>(std::strlen(text))),
      xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> schema(xmlSchemaParse(parser.get()),
                                                            xmlSchemaFree);
  xmlSetExternalEntityLoader(before);
  return schema;
}

// Problems reported by libxml2 while it parses or validates, with their lines.
struct Collector {
  std::string path;
  CheckResult* result;
  std::size_t* count;
};

void Add(const Collector& to, std::string problem) {
  if (++*to.count <= kMostProblems) to.result->problems.push_back(std::move(problem));
}

void CollectStructured(void* context, xmlErrorPtr error) {
  const auto* collector = static_cast<const Collector*>(context);
  std::string message = error->message != nullptr ? error->message : "unknown problem";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  Add(*collector, collector->path + ":" + std::to_string(error->line) + ": " + message);
}

// The first character a URL must escape (RFC 3986: beyond the unreserved and reserved
// characters, and "%" not starting an escape), or none.
std::optional<unsigned char> MustBeEscaped(std::string_view url) {
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || (c < 0x80 && kAllowed.find(static_cast<char>(c)) != std::string_view::npos)) {
      continue;
    }
    if (IsPercentEscapeAt(url, i)) continue;
    return c;
  }
  return std::nullopt;
}

extern "C" void SayNothing(void*, const char*, ...) {}

// The hreflang clusters of the checked files, gathered entry by entry: search engines
// ignore a cluster in which one page names another that does not name it back.
class Clusters {
 public:
  // The entry at `loc`, whose loc is at `where` ("FILE:LINE: "), names `links` (language,
  // href).
  void Entry(const std::string& loc, const std::string& where,
             std::vector<std::pair<std::string, std::string>> links) {
    const std::string own = ComparableUrl(loc);
    if (index_.listed() < kMostListed) index_.Listed(own);
    if (links.empty() || links_ > kMostLinks) return;
    links_ += links.size();
    std::vector<std::string> comparable;
    for (auto& link : links) {
      link.second = ComparableUrl(link.second);
      comparable.push_back(link.second);
    }
    index_.Page(own, comparable);
    pages_.push_back(Page{loc, where, std::move(links)});
  }

  // Each page that names a listed alternate that does not name it back, with the page.
  void Report(const std::function<void(std::string)>& add) const {
    for (std::size_t page = 0; page < pages_.size(); ++page) {
      for (std::size_t i = 0; i < pages_[page].links.size(); ++i) {
        // One that is not listed is not judged: it may lie in another sitemap.
        if (index_.Judge(page, i) != ClusterIndex::Link::kNotNamedBack) continue;
        const auto& [lang, href] = pages_[page].links[i];
        add(pages_[page].where + pages_[page].loc + " names " + href + " (" + lang +
            ") as an alternate, which does not name it back: search engines ignore the "
            "cluster");
      }
    }
  }

 private:
  // What one check keeps, whatever the files hold: past it, fewer clusters are checked.
  static constexpr std::size_t kMostListed = 10'000'000;
  static constexpr std::size_t kMostLinks = 2'000'000;
  struct Page {
    std::string loc, where;
    std::vector<std::pair<std::string, std::string>> links;  // language, href as URLs compare
  };

  ClusterIndex index_;
  std::vector<Page> pages_;
  std::size_t links_ = 0;
};

std::optional<std::string> AttributeOf(xmlTextReaderPtr reader, const char* name) {
  xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// One --check: what it has found, and the clusters across every file it read.
struct CheckRun {
  std::time_t now;
  CheckResult& result;
  std::size_t count = 0;
  Clusters clusters;
};

// The index that lists a child, and where: "INDEX:LINE: " and the child's loc.
struct ListedBy {
  std::string where;
  std::string loc;
};

// What the end of the file's bytes says, where it says something: past the protocol's
// size, or a failure to read. Whether it did.
bool AddSourceEnd(const Collector& collector, const std::string& path,
                  const SitemapSource& source) {
  if (source.over_limit()) {
    Add(collector, path + ": more than " + std::to_string(kMaxBytes) +
                       " bytes; a sitemap may hold that many at most");
    return true;
  }
  if (!source.failure().empty()) {
    Add(collector, path + ": " + source.failure());
    return true;
  }
  return false;
}

// The loc at `where` ("FILE:LINE: "): absolute, on a host, the site of the file's first
// loc (`origin`, which the first sets), escaped, not too long.
void CheckLoc(const Collector& collector, const std::string& where, const std::string& loc,
              std::string& origin) {
  const std::size_t authority = AuthorityEnd(loc);
  if (authority == 0 || authority == loc.find("://") + 3) {
    Add(collector, where + "loc '" + loc + "' is not an absolute URL");
  } else if (const std::string problem = AuthorityProblem(loc); !problem.empty()) {
    Add(collector, where + "loc '" + loc + "' " + problem);
  } else if (origin.empty()) {
    origin = loc;
  } else if (!SameSite(origin, loc)) {
    Add(collector, where + "loc '" + loc + "' is not on " + origin.substr(0, AuthorityEnd(origin)));
  }
  if (const std::optional<unsigned char> c = MustBeEscaped(loc)) {
    Add(collector,
        where + "loc '" + loc + "' holds " + ByteName(*c) + ", which a URL must percent-encode");
  }
  if (loc.size() > kMaxUrlLength) {
    Add(collector, where + "loc of " + std::to_string(loc.size()) +
                       " characters; the protocol allows " + std::to_string(kMaxUrlLength));
  }
}

// The protocol's text format: one absolute URL a line, UTF-8, as many lines and bytes as
// a sitemap may hold, one site.
void CheckText(const std::string& path, SitemapSource& source, CheckRun& run) {
  const Collector collector{path, &run.result, &run.count};
  // Past this, a line is no URL: its length is counted, its bytes are not kept.
  constexpr std::size_t kLongestKept = 4 * kMaxUrlLength;
  std::string origin, line;
  std::size_t length = 0;
  std::uint64_t number = 0, urls = 0;
  bool blank_before = false;
  const auto end_line = [&] {
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      --length;
    }
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (length == 0) {
      blank_before = true;
      return;
    }
    if (blank_before)
      Add(collector, where + "follows an empty line; the format holds a URL a line");
    blank_before = false;
    ++urls;
    if (length > kLongestKept) {
      Add(collector, where + "a line of " + std::to_string(length) + " characters is no URL");
    } else if (!IsValidUtf8(line)) {
      Add(collector, where + "not UTF-8; the text format is");
    } else {
      CheckLoc(collector, where, line, origin);
      run.clusters.Entry(line, where, {});
    }
    line.clear();
    length = 0;
  };
  char buffer[1 << 16];
  for (int n; (n = source.Read(buffer, sizeof buffer)) > 0;) {
    for (int i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        end_line();
      } else {
        ++length;
        if (line.size() <= kLongestKept) line += buffer[i];
      }
    }
  }
  if (length > 0) end_line();
  if (urls > kMaxEntries) {
    Add(collector, path + ": " + std::to_string(urls) + " URLs; a sitemap may hold " +
                       std::to_string(kMaxEntries) + " at most");
  }
  if (urls == 0 && source.failure().empty()) Add(collector, path + ": holds no URL, nor XML");
}

void Check(const std::string& path, CheckRun& run, const ListedBy* listed_by);

// The schema of a root element's namespace and kind; none for another namespace.
const char* SchemaFor(const RootElement& root) {
  if (root.ns == kNamespace084) return root.index ? kSiteindex084 : kSitemap084;
  if (root.ns == kNamespace09) return root.index ? kSiteindex09 : kSitemap09;
  return nullptr;
}

// One XML document's check, node by node as the validating reader gives them: what its
// elements say beyond the schema, and each child of an index checked where it is listed.
class XmlCheck final {
 public:
  XmlCheck(const std::string& path, CheckRun& run, const Collector& collector, bool index,
           IndexFolder here)
      : path_(path), run_(run), collector_(collector), index_(index), here_(std::move(here)) {}

  // Reads every node; the reader's result: 0 at the end, -1 where it gave up.
  int ReadAll(xmlTextReaderPtr reader) {
    int read;
    while ((read = xmlTextReaderRead(reader)) == 1) Node(reader);
    return read;
  }

  // What the counts say once the document is read.
  void End() const {
    if (news_ > kMaxNewsEntries) {
      Add(collector_, path_ + ": " + std::to_string(news_) + " news entries; a sitemap may hold " +
                          std::to_string(kMaxNewsEntries) + " at most");
    }
    if (entries_ > kMaxEntries) {
      Add(collector_, path_ + ": " + std::to_string(entries_) + " entries; a sitemap may hold " +
                          std::to_string(kMaxEntries) + " at most");
    }
  }

 private:
  enum class Field { kNone, kLoc, kLastmod, kNewsDate };

  void Node(xmlTextReaderPtr reader) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    if (type == XML_READER_TYPE_ELEMENT) {
      Element(reader, depth);
      // An empty element ends where it starts.
      if (xmlTextReaderIsEmptyElement(reader) == 1) EndField();
    } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
               type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      if (field_ != Field::kNone && text_.size() <= 4096) {
        const xmlChar* value = xmlTextReaderConstValue(reader);
        if (value != nullptr) text_ += reinterpret_cast<const char*>(value);
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1 && !index_) {
      run_.clusters.Entry(entry_loc_, entry_where_, std::move(entry_links_));
      entry_links_.clear();
    } else if (type == XML_READER_TYPE_END_ELEMENT && (depth == 2 || field_ == Field::kNewsDate)) {
      EndField();
    }
  }

  bool InNamespace(xmlTextReaderPtr reader, const char* ns) const {
    return xmlStrEqual(xmlTextReaderConstNamespaceUri(reader),
                       reinterpret_cast<const xmlChar*>(ns));
  }

  void Element(xmlTextReaderPtr reader, int depth) {
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    if (depth == 1) {
      ++entries_;
      entry_loc_.clear();
      entry_links_.clear();
    }
    field_ = Field::kNone;
    if (depth == 2 && !index_ && std::strcmp(name, "link") == 0 &&
        InNamespace(reader, kXhtmlNamespace)) {
      const std::optional<std::string> rel = AttributeOf(reader, "rel");
      std::optional<std::string> hreflang = AttributeOf(reader, "hreflang");
      std::optional<std::string> href = AttributeOf(reader, "href");
      if (rel == "alternate" && hreflang && href) {
        entry_links_.emplace_back(std::move(*hreflang), std::move(*href));
      }
    }
    if (depth == 2 && std::strcmp(name, "loc") == 0) field_ = Field::kLoc;
    if (depth == 2 && std::strcmp(name, "lastmod") == 0) field_ = Field::kLastmod;
    const bool in_news =
        !index_ && (depth == 2 || depth == 3) && InNamespace(reader, kNewsNamespace);
    if (in_news && depth == 2 && std::strcmp(name, "news") == 0) ++news_;
    if (in_news && depth == 3 && std::strcmp(name, "publication_date") == 0) {
      field_ = Field::kNewsDate;
    }
    text_.clear();
    const xmlNode* node = xmlTextReaderCurrentNode(reader);
    line_ = node != nullptr ? static_cast<int>(node->line) : 0;
  }

  // The date in the field's text, named `what` in its problems at `where`: none, said, where
  // it is no W3C date-time or lies in the future.
  std::optional<std::time_t> Dated(const std::string& where, const std::string& what) const {
    const std::optional<std::time_t> time = ParseW3cDateTime(text_);
    if (!time) {
      Add(collector_, where + what + " is not a W3C date-time");
    } else if (*time > run_.now + kFutureDateSlack) {
      Add(collector_, where + what + " lies in the future");
      return std::nullopt;
    }
    return time;
  }

  // An index's child, checked where the index lists it.
  void Child(const std::string& where, const std::string& loc) {
    std::string why;
    const std::string child = ChildFileOf(here_, loc, &why);
    if (child.empty()) {
      Add(collector_, where + "sitemap '" + loc + "' " + why);
      return;
    }
    const ListedBy listed{where, loc};
    Check(child, run_, &listed);
  }

  void EndField() {
    const std::string where = path_ + ":" + std::to_string(line_) + ": ";
    if (field_ == Field::kLoc) {
      entry_loc_ = text_;
      entry_where_ = where;
      CheckLoc(collector_, where, text_, origin_);
      if (index_) Child(where, text_);
    } else if (field_ == Field::kLastmod) {
      Dated(where, "lastmod '" + text_ + "'");
    } else if (field_ == Field::kNewsDate) {
      const std::optional<std::time_t> time = Dated(where, "news publication_date '" + text_ + "'");
      if (time && *time < run_.now - kNewsAge) {
        Add(collector_, where + "news publication_date '" + text_ +
                            "' is more than two days old; news search takes only the last two "
                            "days' articles");
      }
    }
    field_ = Field::kNone;
  }

  const std::string& path_;
  CheckRun& run_;
  const Collector& collector_;
  const bool index_;
  const IndexFolder here_;  // an index's folder, where its children are looked for
  std::uint64_t entries_ = 0;
  std::uint64_t news_ = 0;  // entries with news:news
  std::string origin_;      // the first loc, whose site every other must share
  Field field_ = Field::kNone;
  std::string text_;  // the field's, as far as it is kept
  int line_ = 0;
  // The entry being read: its loc, where that is, and its hreflang links.
  std::string entry_loc_, entry_where_;
  std::vector<std::pair<std::string, std::string>> entry_links_;
};

// Where the reader gave up: the fatal error it kept to itself, unless already said.
void AddLastXmlError(const std::string& path, CheckRun& run, const Collector& collector) {
  const std::size_t before = run.count;
  if (const xmlError* error = xmlGetLastError(); error != nullptr && error->message != nullptr) {
    CheckResult last;
    std::size_t one = 0;
    Collector into_last{path, &last, &one};
    CollectStructured(&into_last, const_cast<xmlErrorPtr>(error));
    if (run.result.problems.empty() || run.result.problems.back() != last.problems.front()) {
      Add(collector, last.problems.front());
    }
  }
  if (run.count == before && run.result.problems.empty()) {
    Add(collector, path + ": not well-formed XML");
  }
}

// `path` (listed by `listed_by`, or given: none), opened, read as text or XML and checked;
// an index's children with it.
void Check(const std::string& path, CheckRun& run, const ListedBy* listed_by) {
  CheckResult& result = run.result;
  const Collector collector{path, &result, &run.count};
  const bool given = listed_by == nullptr;
  const auto unreadable = [&](const std::string& why) {
    if (given) result.readable = false;
    Add(collector, path + ": cannot be read: " + why);
  };
  std::string why;
  UniqueFd fd = OpenSitemapFile(path, &why);
  if (!fd.valid()) return unreadable(why);
  struct stat own {};
  fstat(fd.get(), &own);
  SitemapSource source(std::move(fd));
  const std::string& prefix = source.Peek(kRootSearch);
  if (!source.failure().empty()) return unreadable(source.failure());
  if (IsTextFormat(prefix)) {
    CheckText(path, source, run);
    AddSourceEnd(collector, path, source);
    return;
  }
  const RootElement root = RootOf(prefix);
  if (!root.seen) {
    Add(collector, path + ":" + std::to_string(root.line) + ": not well-formed XML: " + root.error);
    return;
  }
  const char* schema_text = SchemaFor(root);
  if (schema_text == nullptr) {
    Add(collector, path + ":1: not a sitemap: the root element is in namespace '" + root.ns +
                       "', not 0.84's or 0.9's");
    return;
  }
  if (root.index && !given) {
    Add(collector, listed_by->where + "sitemap '" + listed_by->loc + "' is an index (" + path +
                       "); an index may list sitemaps only, not another index");
    return;
  }
  const std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> schema = ParseSchema(schema_text);
  const XmlReader reader = XmlReaderOf(source, path, XML_PARSE_NONET);
  if (!reader || !schema) {
    result.readable = false;
    Add(collector, path + ": cannot start the XML reader");
    return;
  }
  xmlResetLastError();
  xmlTextReaderSetStructuredErrorHandler(reader.get(), CollectStructured,
                                         const_cast<Collector*>(&collector));
  xmlTextReaderSetSchema(reader.get(), schema.get());
  XmlCheck check(path, run, collector, root.index,
                 root.index ? IndexFolderOf(path, own) : IndexFolder{});
  const int read = check.ReadAll(reader.get());
  if (!AddSourceEnd(collector, path, source) && read < 0) AddLastXmlError(path, run, collector);
  check.End();
}

}  // namespace

CheckResult CheckSitemap(const std::string& path, std::time_t now) {
  // What libxml2 prints by itself ("Unimplemented block at xmlschemas.c") is no problem of
  // the file's: the problems come through the reader's handler, with their lines.
  xmlSetGenericErrorFunc(nullptr, SayNothing);
  CheckResult result;
  CheckRun run{now, result, 0, {}};
  Check(path, run, nullptr);
  run.clusters.Report([&](std::string problem) {
    if (++run.count <= kMostProblems) result.problems.push_back(std::move(problem));
  });
  if (run.count > kMostProblems) {
    result.problems.push_back(path + ": and " + std::to_string(run.count - kMostProblems) +
                              " more problems");
  }
  return result;
}

}  // namespace crear

/*
 * Checks one sitemap file, or an index and the children beside it, and gathers what is wrong as
 * lines of text. Check reads the bytes, unpacks gzip, parses them into a libxml2 tree, validates
 * the tree against the schema its root namespace selects, then walks the entries for host, length
 * and date. For an index it calls itself on each child it can read, one level down. Every step
 * appends to the one CheckResult, and a step that leaves nothing to go on with returns early.
 */
#include "app/sitemap_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "app/schemas.h"
#include "app/sitemap_files.h"
#include "engine/url_entry.h"
#include "platform/failure.h"

namespace crear {
namespace {

// Compared byte for byte with the root's namespace, so a variant such as one with a final slash
// selects no schema.
constexpr std::string_view kNamespace084 = "http://www.google.com/schemas/sitemap/0.84";
constexpr std::string_view kNamespace09 = "http://www.sitemaps.org/schemas/sitemap/0.9";

// Problems reported by libxml2 while it parses or validates, with their lines.
struct Collector {
  std::string path;
  // Borrowed from the CheckResult, so it must outlive every parse or validation that reports
  // through it.
  std::vector<std::string>* problems;
};

void Collect(void* context, const xmlError* error) {
  auto* collector = static_cast<Collector*>(context);
  // libxml2 ends its messages with a newline, which is stripped here because the line is built
  // around the text.
  std::string message = error->message != nullptr ? error->message : "unknown problem";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  collector->problems->push_back(collector->path + ":" + std::to_string(error->line) + ": " +
                                 message);
}

void CollectStructured(void* context, xmlErrorPtr error) { Collect(context, error); }

// xmlNodeGetContent returns a copy that the caller must free. Blanks around the text are kept, so
// a lastmod with a space before or after it is refused by W3cTime.
std::string Text(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// Tests the type first, since the blanks between elements are nodes too. Only the local name is
// compared, not the namespace.
bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The W3C date-time as seconds since 1970 (UTC), for the forms a sitemap uses: YYYY-MM-DD,
// with an optional time "Thh:mm[:ss[.s]]" and zone ("Z" or "+hh:mm"). None when malformed.
std::optional<std::time_t> W3cTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  int used = 0;
  // %n gives the characters consumed, and exactly 10 are asked for because %2d also takes one
  // digit: "2024-1-5" stops at 8 and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) {
    return std::nullopt;
  }
  long offset = 0;
  if (text.size() > 10) {
    int more = 0;
    if (std::sscanf(text.c_str() + 10, "T%2d:%2d%n", &hour, &minute, &more) != 2) {
      return std::nullopt;
    }
    // `at` walks the rest of the text. In "2024-01-05T10:30:15+02:00" it is 16 after the minutes,
    // 19 after the seconds and 25, the size, after the zone.
    std::size_t at = 10 + static_cast<std::size_t>(more);
    if (at < text.size() && text[at] == ':') {
      int seconds_used = 0;
      if (std::sscanf(text.c_str() + at, ":%lf%n", &second, &seconds_used) != 1)
        return std::nullopt;
      at += static_cast<std::size_t>(seconds_used);
    }
    if (at < text.size() && text[at] == 'Z') {
      ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      int zone_hours = 0, zone_minutes = 0;
      if (std::sscanf(text.c_str() + at + 1, "%2d:%2d", &zone_hours, &zone_minutes) != 2) {
        return std::nullopt;
      }
      // A zone ahead of UTC has a positive offset, which is subtracted at the end: 10:30:15+02:00
      // is 08:30:15 UTC.
      offset = (text[at] == '+' ? 1 : -1) * (zone_hours * 3600L + zone_minutes * 60L);
      // The sign and "hh:mm" take six characters. A shorter zone such as "+2:00" puts `at` past
      // the end, and the size test below refuses it.
      at += 6;
    } else {
      return std::nullopt;  // a time needs its zone
    }
    if (at != text.size()) return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = static_cast<int>(second);
  // timegm reads the fields as UTC, where mktime would apply the machine's own zone. A date alone
  // therefore means its midnight in UTC.
  return timegm(&tm) - offset;
}

// An empty file gives an empty string; none means that opening or reading failed. Check also uses
// this to find out whether a child is there.
std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// `children` lets an index lead on to the files it lists. `now` is passed down unchanged, so the
// whole set is judged against one moment.
void Check(const std::string& path, std::time_t now, bool children, CheckResult& result) {
  std::vector<std::string>& problems = result.problems;
  std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) {
    result.readable = false;
    problems.push_back(path + ": cannot be read");
    return;
  }
  // The first two bytes decide, not the file's name. Gunzip's exception is turned into a problem
  // here, so one bad child does not end the check of the others.
  if (bytes->size() >= 2 && (*bytes)[0] == '\x1f' && (*bytes)[1] == '\x8b') {
    try {
      bytes = Gunzip(*bytes, path);
    } catch (const Failure& failure) {
      result.readable = false;
      problems.push_back(path + ": " + failure.info().Description);
      return;
    }
  }
  // Measured after unpacking, as the limit is on uncompressed bytes. The check goes on, so that an
  // oversized file still has its other problems listed.
  if (bytes->size() > kMaxBytes) {
    problems.push_back(path + ": " + std::to_string(bytes->size()) + " bytes; a sitemap may hold " +
                       std::to_string(kMaxBytes) + " at most");
  }

  Collector collector{path, &problems};
  // This handler is libxml2's state, not the document's, and points at a local. It is cleared
  // right after the parse, before any return can leave it dangling and before a child's check sets
  // its own.
  xmlSetStructuredErrorFunc(&collector, CollectStructured);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlReadMemory(bytes->data(), static_cast<int>(bytes->size()), path.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc) {
    if (problems.empty()) problems.push_back(path + ": not well-formed XML");
    return;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // No root, or a root without a namespace, gives "", which matches neither schema and returns
  // below. The walk over the entries can therefore use `root` without a null test.
  const std::string ns = root != nullptr && root->ns != nullptr
                             ? reinterpret_cast<const char*>(root->ns->href)
                             : std::string();
  const bool index = root != nullptr && Named(root, "sitemapindex");
  const char* schema_text = nullptr;
  if (ns == kNamespace084) schema_text = index ? kSiteindex084 : kSitemap084;
  if (ns == kNamespace09) schema_text = index ? kSiteindex09 : kSitemap09;
  if (schema_text == nullptr) {
    problems.push_back(path + ":" + std::to_string(root != nullptr ? root->line : 1) +
                       ": not a sitemap: the root element is in namespace '" + ns +
                       "', not 0.84's or 0.9's");
    return;
  }
  {
    // Declared in this order so that they are freed in reverse: the validator points into the
    // schema and must go before it.
    std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxtPtr)> parser(
        xmlSchemaNewMemParserCtxt(schema_text, static_cast<int>(std::strlen(schema_text))),
        xmlSchemaFreeParserCtxt);
    std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> schema(xmlSchemaParse(parser.get()),
                                                              xmlSchemaFree);
    std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> validator(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(validator.get(), CollectStructured, &collector);
    // The return value is not needed, since each violation reaches the list through the callback.
    xmlSchemaValidateDoc(validator.get(), doc.get());
  }

  std::size_t entries = 0;
  std::string origin;  // the scheme and host of the first loc
  // Only the root's direct children count as entries; text and comments between them are passed
  // over by Named.
  for (xmlNode* entry = root->children; entry != nullptr; entry = entry->next) {
    if (!Named(entry, index ? "sitemap" : "url")) continue;
    ++entries;
    for (xmlNode* field = entry->children; field != nullptr; field = field->next) {
      const std::string where = path + ":" + std::to_string(field->line) + ": ";
      if (Named(field, "loc")) {
        const std::string loc = Text(field);
        const std::size_t authority = AuthorityEnd(loc);
        if (authority == 0 || authority == loc.find("://") + 3) {
          problems.push_back(where + "loc '" + loc + "' is not an absolute URL");
        } else if (origin.empty()) {
          // The first absolute loc sets the origin for this file alone; a child starts again with
          // its own. Later ones must match byte for byte, so another scheme or port counts as
          // another origin.
          origin = loc.substr(0, authority);
        } else if (loc.compare(0, authority, origin) != 0 || authority != origin.size()) {
          problems.push_back(where + "loc '" + loc + "' is not on " + origin);
        }
        if (loc.size() > 2048) {
          problems.push_back(where + "loc of " + std::to_string(loc.size()) +
                             " characters; the protocol allows 2048");
        }
        if (index && children) {
          // A child that lies beside the index is checked too.
          const std::string name = loc.substr(loc.rfind('/') + 1);
          // Only the loc's last segment is used: for "out/sitemap.xml", a loc ending in
          // "/en/sitemap-2.xml" leads to "out/sitemap-2.xml". Without a slash in `path` the child
          // is looked for in the current folder.
          const std::size_t slash = path.rfind('/');
          const std::string child =
              (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
          // An empty name, from a loc ending in "/", would name the folder itself. A child that
          // cannot be read is passed over without a problem, and `false` ends the descent even
          // where an index lists itself.
          if (!name.empty() && ReadBytes(child)) Check(child, now, false, result);
        }
      } else if (Named(field, "lastmod")) {
        const std::string lastmod = Text(field);
        const std::optional<std::time_t> time = W3cTime(lastmod);
        if (!time) {
          // A minute of leeway: with `now` at 1000, 1060 passes and 1061 is reported.
          problems.push_back(where + "lastmod '" + lastmod + "' is not a W3C date-time");
        } else if (*time > now + 60) {
          problems.push_back(where + "lastmod '" + lastmod + "' lies in the future");
        }
      }
    }
  }
  if (entries > kMaxEntries) {
    problems.push_back(path + ": " + std::to_string(entries) + " entries; a sitemap may hold " +
                       std::to_string(kMaxEntries) + " at most");
  }
}

}  // namespace

// The only call with `children` on. A child's problems stand where its loc was met, among those of
// the index.
CheckResult CheckSitemap(const std::string& path, std::time_t now) {
  CheckResult result;
  Check(path, now, true, result);
  return result;
}

}  // namespace crear

// Reading a sitemap set that anyone may have written: one file, or an index and its
// children; plain or gzip, XML or the protocol's text format; no file past the bytes and
// entries the protocol allows. The changes, the push's comparison, the removal of an earlier
// index's children and --check all read through it; --check adds its schemas and problems.
// Every call is used from one thread at a time and never throws but bad_alloc.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

struct gzFile_s;        // zlib's
struct _xmlTextReader;  // libxml2's

namespace crear {

// Opens a sitemap file to read: a regular file, never blocking on anything else, or
// standard input for "-". Invalid, with `why` (strerror's text, or what stands there), for
// anything else; `missing` says that nothing stands at `path`.
UniqueFd OpenSitemapFile(const std::string& path, std::string* why, bool* missing = nullptr);

// The uncompressed bytes of one sitemap file as a stream, through zlib's own reader: gzip
// by its magic, else the bytes as they are. Never more than the protocol's kMaxBytes, so
// that neither a huge file nor a gzip bomb costs more memory than a buffer.
class SitemapSource final {
 public:
  explicit SitemapSource(UniqueFd fd);
  ~SitemapSource();
  SitemapSource(const SitemapSource&) = delete;
  SitemapSource& operator=(const SitemapSource&) = delete;

  // Up to `size` bytes into `out`; 0 at the end (or past the limit); -1 on a failure.
  int Read(char* out, int size);
  // Reads the first `size` bytes (fewer in a shorter file) and serves them again from the
  // start.
  const std::string& Peek(std::size_t size);

  // Whether the bytes are gzip's, once something was read.
  bool gzip() const { return gzip_; }
  // Whether reading stopped at the protocol's limit.
  bool over_limit() const { return over_limit_; }
  // Why reading failed ("not whole gzip data", strerror's text); "" while it has not.
  const std::string& failure() const { return failure_; }

 private:
  int ReadOn(char* out, int size);

  gzFile_s* file_;
  bool gzip_ = false;
  std::uint64_t total_ = 0;
  bool over_limit_ = false;
  std::string failure_;
  std::string replay_;
  std::size_t replayed_ = 0;
};

// A libxml2 reader of the source's bytes as they come, with the parser's `options`
// (XML_PARSE_NONET always among them); none when libxml2 cannot start one.
using XmlReader = std::unique_ptr<_xmlTextReader, void (*)(_xmlTextReader*)>;
XmlReader XmlReaderOf(SitemapSource& source, const std::string& path, int options);

// Where a document's root element must start, for its first bytes to tell its kind.
inline constexpr std::size_t kRootSearch = 64 * 1024;

// Whether the document whose first bytes are `prefix` is no XML: the text format (an empty
// one too).
bool IsTextFormat(std::string_view prefix);

// The root element of an XML document as its first bytes show it, read by a parser of its
// own that stops at the root's start tag; `error`, with its line, when the bytes are no XML
// before a root shows.
struct RootElement {
  bool seen = false;
  std::string ns;
  bool index = false;  // sitemapindex (else urlset, or any other name in `name`)
  std::string name;
  std::string error;
  int line = 1;
};
RootElement RootOf(const std::string& prefix);

// An index whose children are looked for: its folder as named ("" for the current one)
// and as it really is, with a final "/" (empty where that cannot be told), and the index
// file itself, which is never its own child.
struct IndexFolder {
  std::string folder;
  std::string inside;
  dev_t device = 0;
  ino_t inode = 0;
};
// `st` is the index's own stat.
IndexFolder IndexFolderOf(const std::string& path, const struct stat& st);

// The path below the index's folder that the child sitemap at `loc` names: its URL's path,
// decoded, without its leading "/" ("en/sitemap.xml"); none, with `why`, for a path with a
// dot segment (a way out of the folder) or one that names a folder.
std::optional<std::string> ChildPathOf(const std::string& loc, std::string* why);

// The file of the child sitemap at `loc` that the index `index` lists: where the loc's
// path (decoded) puts it below the index's folder, the index standing at the site's root
// ("/en/sitemap.xml" is "FOLDER/en/sitemap.xml"), else beside the index. Never a file outside
// that folder: a path with a dot segment, or a file that a link takes out, is not opened.
// Empty, with `why` ("is not beside the index (no file x.xml)"), where there is none to read.
std::string ChildFileOf(const IndexFolder& index, const std::string& loc, std::string* why);

// One file of a set as read.
struct SitemapFileRead {
  bool missing = false;  // nothing stands at the path: a first run
  bool index = false;
  std::uint64_t entries = 0;  // every entry, the ones past the protocol's count included
  // Why the file was not read whole ("is cut short or not well-formed XML"), the first
  // thing found wrong; "" when it was.
  std::string problem;
};
using SitemapEntryVisit = std::function<void(std::string_view loc, std::string_view lastmod)>;

// Reads the one file at `path`, calling `page` with each of a urlset's first kMaxEntries
// entries, in order (the text format has no lastmod), or `child` with an index's. Without
// `child` an index is not read: "is an index inside an index".
SitemapFileRead ReadSitemapFile(const std::string& path, const SitemapEntryVisit& page,
                                const SitemapEntryVisit* child);

// Reads the set at `path`: a sitemap, or an index and each child that ChildFileOf finds,
// calling `visit` with every page in order. `problem` is called with what kept each file
// from being read whole, the file named first ("out/sitemap.xml is cut short ..."). Whether
// anything stands at `path`.
bool ReadSitemapSet(const std::string& path, const SitemapEntryVisit& visit,
                    const std::function<void(const std::string&)>& problem);

}  // namespace crear

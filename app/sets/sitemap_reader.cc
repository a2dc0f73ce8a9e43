/*
 * Streams the entries of sitemap files, plain or gzip, XML or text, to visitors, and finds an
 * index's children on disk. A file is opened and checked, wrapped in a SitemapSource that
 * decompresses and counts bytes, and peeked at to choose the text or the XML reader, which then
 * gets the peeked bytes again. ReadSitemapSet runs this for the top file, gathers the children's
 * locs, maps each to a file within the index's folder and reads it the same way. Entries reach the
 * visitor as they are read, so a problem reported for a file does not take back those already
 * visited.
 */
#include "app/sets/sitemap_reader.h"

#include <fcntl.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/protocol/protocol.h"
#include "engine/urls/url_reference.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace crear {

// An invalid descriptor means failure, with `why` set except where `missing` tells of a file that
// does not exist and is not asked to say more. For "-" standard input is duplicated, so that
// closing the result leaves it open, and it may be a pipe.
UniqueFd OpenSitemapFile(const std::string& path, std::string* why, bool* missing) {
  if (missing != nullptr) *missing = false;
  if (path == "-") return UniqueFd(dup(STDIN_FILENO));
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check below
  // can refuse it.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    if (missing != nullptr) *missing = errno == ENOENT;
    *why = std::strerror(errno);
    return fd;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    *why = std::strerror(errno);
    return UniqueFd();
  }
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "a folder, not a sitemap file" : "not a regular file";
    return UniqueFd();
  }
  return fd;
}

SitemapSource::SitemapSource(UniqueFd fd) {
  // gzdopen takes the descriptor over, and gzclose_r closes it; released here so that it is not
  // closed twice. Where gzdopen fails, it is still ours to close.
  const int raw = fd.Release();
  file_ = raw >= 0 ? gzdopen(raw, "rb") : nullptr;
  if (file_ == nullptr) {
    if (raw >= 0) close(raw);
    failure_ = "cannot decompress";
    return;
  }
  // zlib takes a buffer size only before the first read, and gzdirect below reads.
  gzbuffer(file_, 1 << 16);
  // Reads the first bytes to tell gzip by its magic.
  gzip_ = gzdirect(file_) == 0;
}

SitemapSource::~SitemapSource() {
  if (file_ != nullptr) gzclose_r(file_);
}

// Hands out the peeked bytes first and does not mix them with new ones: with 100 held and 64 asked
// for, the calls give 64, then 36, then go on to the file. A short count is therefore not the end.
int SitemapSource::Read(char* out, int size) {
  if (!replay_.empty()) {
    const int n = std::min<int>(size, static_cast<int>(replay_.size() - replayed_));
    std::memcpy(out, replay_.data() + replayed_, static_cast<std::size_t>(n));
    replayed_ += static_cast<std::size_t>(n);
    if (replayed_ == replay_.size()) replay_.clear();
    return n;
  }
  return ReadOn(out, size);
}

// Meant to come before the first Read: it fills the replay buffer from its start, so a second call
// would lose held bytes not yet read. Loops because one read may give less than asked; the result
// is shorter than `size` where the data ends or fails.
const std::string& SitemapSource::Peek(std::size_t size) {
  replay_.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const int n = ReadOn(replay_.data() + got, static_cast<int>(size - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  replay_.resize(got);
  replayed_ = 0;
  return replay_;
}

int SitemapSource::ReadOn(char* out, int size) {
  if (file_ == nullptr) return -1;
  // Both endings last: after a failure further calls give -1, and past the limit 0, which a parser
  // takes for the end of the data.
  if (over_limit_ || !failure_.empty()) return failure_.empty() ? 0 : -1;
  const int n = gzread(file_, out, static_cast<unsigned>(size));
  int error = Z_OK;
  const char* message = gzerror(file_, &error);
  // A cut gzip stream ends with what it held and Z_BUF_ERROR; a read error with Z_ERRNO.
  if (n < 0 || (n == 0 && error != Z_OK)) {
    if (error == Z_ERRNO) {
      // "<fd:3>: Input/output error": the descriptor's name is of no use to anyone.
      std::string_view text = message != nullptr ? message : "cannot be read";
      if (text.starts_with("<fd:") && text.find(": ") != std::string_view::npos) {
        text.remove_prefix(text.find(": ") + 2);
      }
      failure_ = text;
    } else {
      failure_ = error == Z_MEM_ERROR ? "out of memory" : "not whole gzip data";
    }
    return -1;
  }
  // Measured before this piece is counted: with 10 bytes of room and 64 read, 10 are returned and
  // the limit is marked as passed. Data of exactly kMaxBytes does not mark it.
  const std::uint64_t room = kMaxBytes - std::min<std::uint64_t>(total_, kMaxBytes);
  total_ += static_cast<std::uint64_t>(n);
  if (total_ > kMaxBytes) {
    over_limit_ = true;
    return static_cast<int>(room);
  }
  return n;
}

// The reader keeps a pointer to `source`, which must outlive it; the close callback does nothing
// because the source closes its own file.
XmlReader XmlReaderOf(SitemapSource& source, const std::string& path, int options) {
  const auto read = [](void* context, char* buffer, int size) {
    return static_cast<SitemapSource*>(context)->Read(buffer, size);
  };
  return XmlReader(
      xmlReaderForIO(
          read, [](void*) { return 0; }, &source, path.c_str(), nullptr, options | XML_PARSE_NONET),
      xmlFreeTextReader);
}

// A byte order mark and blanks are skipped, so a line break before "<urlset" still means XML. An
// empty prefix counts as text, which makes an empty file a sitemap of no entries.
bool IsTextFormat(std::string_view prefix) {
  if (prefix.starts_with("\xEF\xBB\xBF")) prefix.remove_prefix(3);
  const std::size_t first = prefix.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || prefix[first] != '<';
}

namespace {

void OnRootStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar* ns, int,
                 const xmlChar**, int, int, const xmlChar**) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* root = static_cast<RootElement*>(parser->_private);
  if (root->seen) return;
  root->seen = true;
  root->ns = ns != nullptr ? reinterpret_cast<const char*>(ns) : "";
  root->name = reinterpret_cast<const char*>(name);
  root->index = root->name == "sitemapindex";
  // Nothing after the root's start tag is of interest, and stopping spares errors from a prefix
  // cut further on.
  xmlStopParser(parser);
}

void OnRootError(void* context, xmlErrorPtr error) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* root = static_cast<RootElement*>(parser->_private);
  // Keeps the first error alone, and only one met before the root.
  if (root->seen || !root->error.empty() || error->message == nullptr) return;
  root->error = error->message;
  while (!root->error.empty() && root->error.back() == '\n') root->error.pop_back();
  root->line = error->line;
}

// The text format's lines, each without its "\r\n": every non-empty one an entry.
std::uint64_t ReadTextEntries(SitemapSource& source, const SitemapEntryVisit& visit) {
  std::uint64_t entries = 0;
  std::string line;
  const auto end_line = [&] {
    if (line.ends_with('\r')) line.pop_back();
    // Counted past the limit too, though no longer visited, so that ReadOne can tell that there
    // were too many.
    if (!line.empty() && ++entries <= kMaxEntries) visit(line, {});
    line.clear();
  };
  char buffer[1 << 16];
  for (int n; (n = source.Read(buffer, sizeof buffer)) > 0;) {
    std::string_view piece(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
      line.append(piece.substr(0, end));
      end_line();
      piece.remove_prefix(end + 1);
    }
    // A line may span two pieces: its start waits in `line` for the rest.
    line.append(piece);
  }
  // A line that the limit cut is no URL.
  if (!source.over_limit()) end_line();
  return entries;
}

// The entries of an XML document, each with its loc and lastmod. "" when it was read
// whole, else why not.
std::string ReadXmlEntries(const std::string& path, SitemapSource& source, bool* index,
                           std::uint64_t* entries, const SitemapEntryVisit& page,
                           const SitemapEntryVisit* child) {
  const XmlReader reader = XmlReaderOf(source, path, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!reader) return "cannot be parsed";
  // Keeps libxml2 from printing; a failure shows in the result of the last read instead.
  xmlTextReaderSetStructuredErrorHandler(
      reader.get(), [](void*, xmlErrorPtr) {}, nullptr);
  std::string field, value, loc, lastmod;
  bool root_seen = false, in_entry = false;
  int result;
  while ((result = xmlTextReaderRead(reader.get())) == 1) {
    // Depth tells the parts apart: the root is 0, an entry (url or sitemap) 1, its fields 2 and
    // their text 3. The text of an image's loc, nested in its own element, lies at 4 and so is not
    // taken for the page's.
    const int type = xmlTextReaderNodeType(reader.get());
    const int depth = xmlTextReaderDepth(reader.get());
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
    if (type == XML_READER_TYPE_ELEMENT && depth == 0) {
      root_seen = true;
      *index = std::strcmp(name, "sitemapindex") == 0;
      if (!*index && std::strcmp(name, "urlset") != 0) return "is not a sitemap";
      if (*index && child == nullptr) return "is an index inside an index";
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
      // An empty element such as <url/> gets no end event, so it must not open an entry.
      in_entry = xmlTextReaderIsEmptyElement(reader.get()) != 1;
      loc.clear();
      lastmod.clear();
    } else if (type == XML_READER_TYPE_ELEMENT && depth == 2) {
      field = name;
      value.clear();
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && depth == 3) {
      // Appended, since one value can come as several nodes, as where text and CDATA alternate.
      value += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 2 && in_entry) {
      if (field == "loc") loc = value;
      if (field == "lastmod") lastmod = value;
      field.clear();
    } else if (type == XML_READER_TYPE_END_ELEMENT && depth == 1 && in_entry) {
      in_entry = false;
      // Visited at the end tag, when both fields are known whatever their order; an entry without
      // a loc is neither counted nor visited.
      if (!loc.empty() && ++*entries <= kMaxEntries) (*index ? *child : page)(loc, lastmod);
    }
  }
  if (result != 0 || !root_seen) return "is cut short or not well-formed XML";
  return {};
}

SitemapFileRead ReadOne(const std::string& path, const SitemapEntryVisit& page,
                        const SitemapEntryVisit* child, struct stat* own) {
  SitemapFileRead read;
  std::string why;
  UniqueFd fd = OpenSitemapFile(path, &why, &read.missing);
  if (!fd.valid()) {
    if (!read.missing) read.problem = "cannot be read: " + why;
    return read;
  }
  // Taken from the open descriptor, so that it describes the very file that is read even if the
  // path is replaced meanwhile.
  if (own != nullptr) fstat(fd.get(), own);
  SitemapSource source(std::move(fd));
  const bool text = IsTextFormat(source.Peek(kRootSearch));
  std::string problem =
      text ? std::string() : ReadXmlEntries(path, source, &read.index, &read.entries, page, child);
  if (text) read.entries = ReadTextEntries(source, page);
  // The first thing wrong is the one said: the bytes before what they made of the XML.
  if (source.over_limit()) {
    problem = "holds more than the protocol's " + std::to_string(kMaxBytes) + " bytes" +
              (source.gzip() ? " once decompressed" : "");
  } else if (!source.failure().empty()) {
    problem = "cannot be read: " + source.failure();
  }
  if (problem.empty() && read.entries > kMaxEntries) {
    problem = "holds more than the protocol's " + std::to_string(kMaxEntries) +
              (text ? " URLs" : " entries");
  }
  read.problem = std::move(problem);
  return read;
}

}  // namespace

RootElement RootOf(const std::string& prefix) {
  RootElement root;
  xmlSAXHandler handler{};
  // libxml2 calls startElementNs and serror only on a handler marked as SAX2.
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = OnRootStart;
  handler.serror = OnRootError;
  const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(
      xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr), xmlFreeParserCtxt);
  if (!parser) return root;
  parser->_private = &root;
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
  // The closing 0 says that more may follow, so a prefix that merely ends early is not an error in
  // itself.
  xmlParseChunk(parser.get(), prefix.data(), static_cast<int>(prefix.size()), 0);
  if (!root.seen && root.error.empty()) root.error = "no root element";
  return root;
}

IndexFolder IndexFolderOf(const std::string& path, const struct stat& st) {
  IndexFolder index{path == "-" ? std::string() : FolderPrefixOf(path), {}, st.st_dev, st.st_ino};
  // Once for the index, not for each of its children.
  char* real = realpath(index.folder.empty() ? "." : index.folder.c_str(), nullptr);
  // The slash at the end keeps /srv/site from matching /srv/site-old/a.xml. If realpath fails,
  // `inside` stays empty and ChildFileOf refuses the children it finds.
  if (real != nullptr) index.inside = std::string(real) + "/";
  std::free(real);
  return index;
}

std::optional<std::string> ChildPathOf(const std::string& loc, std::string* why) {
  std::string_view path = UrlPath(loc);
  path = path.substr(0, path.find_first_of("?#"));
  // Decoded before it is split: "..%2F" is a way out too.
  std::string decoded = PercentDecode(path);
  if (HasDotSegment(decoded) || decoded.find('\0') != std::string::npos) {
    *why = "names a path that leaves the index's folder; not opened";
    return std::nullopt;
  }
  if (decoded.empty() || decoded.ends_with('/')) {
    *why = "names a folder, not a sitemap file";
    return std::nullopt;
  }
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// Tries the loc's whole path in the folder, then its last name alone: for folder out/ and path
// /maps/a.xml, out/maps/a.xml and then out/a.xml. The first regular file decides; if it is
// refused, the other is not tried. An empty result means none, with `why` set.
std::string ChildFileOf(const IndexFolder& index, const std::string& loc, std::string* why) {
  const std::string& folder = index.folder;
  const std::optional<std::string> decoded = ChildPathOf(loc, why);
  if (!decoded) return {};
  const std::string name = decoded->substr(decoded->rfind('/') + 1);
  std::vector<std::string> candidates = {folder + *decoded};
  if (candidates.front() != folder + name) candidates.push_back(folder + name);
  for (const std::string& candidate : candidates) {
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char* real = realpath(candidate.c_str(), nullptr);
    const bool within = real != nullptr && !index.inside.empty() &&
                        std::string_view(real).starts_with(index.inside);
    std::free(real);
    if (!within) {
      *why = "names a file that a link takes out of the index's folder; not opened";
      return {};
    }
    // Compared by device and inode, so that the index is recognised under another name too, such
    // as a hard link.
    if (st.st_dev == index.device && st.st_ino == index.inode) {
      *why = "is the index itself";
      return {};
    }
    return candidate;
  }
  const std::string shown = folder.empty() ? "./" : "";
  *why = candidates.size() == 1 ? "is not beside the index (no file " + shown + candidates[0] + ")"
                                : "is not in the index's folder (no file " + shown + candidates[0] +
                                      ", nor " + shown + candidates[1] + ")";
  return {};
}

SitemapFileRead ReadSitemapFile(const std::string& path, const SitemapEntryVisit& page,
                                const SitemapEntryVisit* child) {
  return ReadOne(path, page, child, nullptr);
}

// Returns false only where the top file does not exist; other trouble goes to `problem` and
// reading goes on, so an index that is partly broken still has the children gathered from it read.
bool ReadSitemapSet(const std::string& path, const SitemapEntryVisit& visit,
                    const std::function<void(const std::string&)>& problem) {
  std::vector<std::string> children;
  const SitemapEntryVisit child = [&children](std::string_view loc, std::string_view) {
    children.emplace_back(loc);
  };
  struct stat own {};
  const SitemapFileRead top = ReadOne(path, visit, &child, &own);
  if (top.missing) return false;
  if (!top.problem.empty()) problem(path + " " + top.problem);
  if (!top.index) return true;
  const IndexFolder index = IndexFolderOf(path, own);
  for (const std::string& loc : children) {
    std::string why;
    const std::string file = ChildFileOf(index, loc, &why);
    if (file.empty()) {
      problem(path + " names sitemap '" + loc + "', which " + why);
      continue;
    }
    // With no child visitor, a child that is itself an index is reported instead of followed, so
    // the depth stays at one level.
    const SitemapFileRead read = ReadOne(file, visit, nullptr, nullptr);
    // The file was there when ChildFileOf looked, but may have been removed before this open.
    if (read.missing) {
      problem(path + " names sitemap '" + loc + "', which is gone");
    } else if (!read.problem.empty()) {
      problem(file + " " + read.problem);
    }
  }
  return true;
}

}  // namespace crear

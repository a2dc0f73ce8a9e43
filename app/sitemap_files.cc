/*
 * Cuts a finished sitemap text into files that keep to a number of entries and bytes, builds the
 * index that lists them, names them, and packs or unpacks gzip. The cutting works on lines of text
 * rather than parsed XML: what stands before the first entry and after the last is repeated around
 * each run of entries. The parts are views into the caller's text, which must outlive them; whole
 * files are copied together only when asked for.
 */
#include "app/sitemap_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>

#include "platform/failure.h"

namespace crear {
namespace {

constexpr std::string_view kEntryStart = "<url>";

// The line at `at` with its newline, or the rest of the text where none follows. Adding up the
// sizes thus lands exactly on the next line, and a loop that stays inside the text always moves
// on.
std::string_view Line(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? text.size() - at : end + 1 - at);
}

}  // namespace

// Each line from the first entry to the last counts as one entry. An entry spread over several
// lines would be counted several times and could be cut in two.
SitemapParts SplitSitemapParts(std::string_view text, std::uint64_t max_entries,
                               std::uint64_t max_bytes) {
  SitemapParts parts;
  // The frame: the lines before the first entry, and those after the last.
  const std::size_t first = text.find(kEntryStart);
  const std::size_t last = text.rfind(kEntryStart);
  // Without entries everything is head and `bodies` stays empty, which callers must allow for.
  if (first == std::string_view::npos) {
    parts.head = text;
    return parts;
  }
  parts.head = text.substr(0, first);
  const std::size_t tail_at = last + Line(text, last).size();
  parts.tail = text.substr(tail_at);
  std::uint64_t entries = 0;
  for (std::size_t at = first; at < tail_at; at += Line(text, at).size()) ++entries;
  if (entries <= max_entries && text.size() <= max_bytes) {
    parts.bodies.push_back(text.substr(first, tail_at - first));
    return parts;
  }
  // Every file repeats head and tail, so their size counts against each file's limit.
  const std::size_t frame = parts.head.size() + parts.tail.size();
  std::size_t start = first;
  std::uint64_t in_file = 0;
  for (std::size_t at = first; at < tail_at;) {
    const std::string_view line = Line(text, at);
    // With a frame of 100 bytes, lines of 40 and a limit of 200, two entries make 180 and a third
    // would make 220, so the cut comes before it. `in_file > 0` prevents an empty body: an entry
    // too big for the limit gets a file of its own.
    if (in_file > 0 && (in_file == max_entries || frame + (at - start) + line.size() > max_bytes)) {
      parts.bodies.push_back(text.substr(start, at - start));
      start = at;
      in_file = 0;
    }
    ++in_file;
    at += line.size();
  }
  // Never empty, because a cut is made only before a line that then joins the new body.
  parts.bodies.push_back(text.substr(start, tail_at - start));
  return parts;
}

std::string SitemapParts::File(std::size_t i) const {
  std::string file;
  file.reserve(head.size() + bodies[i].size() + tail.size());
  file.append(head).append(bodies[i]).append(tail);
  return file;
}

std::vector<std::string> SplitSitemap(std::string_view text, std::uint64_t max_entries,
                                      std::uint64_t max_bytes) {
  const SitemapParts parts = SplitSitemapParts(text, max_entries, max_bytes);
  // A text without entries comes back whole, so the result has at least one file.
  if (parts.bodies.empty()) return {std::string(text)};
  std::vector<std::string> files;
  for (std::size_t i = 0; i < parts.bodies.size(); ++i) files.push_back(parts.File(i));
  return files;
}

// `children[i]` is the uncompressed text of the sitemap at `urls[i]`, so both lists must run in
// step. The URLs and `ns` are written as they are and must already be escaped for XML.
std::string SitemapIndex(const std::vector<std::string>& urls,
                         const std::vector<std::string_view>& children, std::string_view ns) {
  std::string index(kXmlDeclaration);
  index += "\r\n<sitemapindex xmlns='";
  index += ns;
  index += "'>\r\n";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // W3C date-times of one form compare as texts: the greatest is the newest.
    std::string newest;
    const std::string_view child = children[i];
    for (std::size_t at = 0; (at = child.find("<lastmod>", at)) != std::string_view::npos;) {
      // 9 is the length of "<lastmod>", so the stamp runs from here to the next "<".
      at += 9;
      const std::string_view stamp = child.substr(at, child.find('<', at) - at);
      if (stamp > newest) newest = stamp;
    }
    index += "<sitemap><loc>" + urls[i] + "</loc>";
    if (!newest.empty()) index += "<lastmod>" + newest + "</lastmod>";
    index += "</sitemap>\r\n";
  }
  index += "</sitemapindex>\r\n";
  return index;
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 15 + 16: a gzip header and trailer, with no name and a zero time.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw Failure(ENOMEM, "zlib", "cannot start compressing");
  }
  // Grown as the output needs: a sitemap compresses to a tenth or so, and the room
  // deflateBound asks for, its whole size, would be held by every child until written.
  std::string out(bytes.size() / 8 + 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  // deflate with Z_FINISH has to be called again until it returns Z_STREAM_END; running out of
  // room is no failure. 8192 bytes of input start with room for 2048, doubled whenever it is full.
  while (result == Z_OK || result == Z_BUF_ERROR) {
    if (stream.total_out == out.size()) out.resize(2 * out.size());
    // Set anew each round, since resize may have moved the buffer.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const uInt room = stream.avail_out;
    result = deflate(&stream, Z_FINISH);
    // Without this, a call that wrote nothing despite having room would repeat forever.
    if (result == Z_BUF_ERROR && stream.avail_out == room) break;  // no progress at all
  }
  out.resize(stream.total_out);
  out.shrink_to_fit();
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw Failure(ENOMEM, "zlib", "cannot compress");
  return out;
}

std::string Gunzip(std::string_view data, const std::string& path) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw Failure(ENOMEM, "zlib", "cannot decompress");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[1 << 16];
  int result = Z_OK;
  // Data cut short ends the loop as well: with no input left inflate returns Z_BUF_ERROR, and the
  // test after the loop throws.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    // Only the bytes written this round are taken; the rest of the buffer is left from before.
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Past the limit the file is refused anyway; stop a bomb before it fills memory.
    if (out.size() > 4 * kMaxBytes) result = Z_BUF_ERROR;
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw Failure(EINVAL, "zlib", "not whole gzip data: " + path);
  return out;
}

std::string ChildName(const std::string& file, int number) {
  std::string_view base = file;
  std::string_view suffix;
  // The double endings come first, so "sitemap.xml.gz" with 2 gives "sitemap-2.xml.gz"; were ".gz"
  // tried earlier, it would give "sitemap.xml-2.gz".
  for (const std::string_view ending : {".xml.gz", ".txt.gz", ".xml", ".txt", ".html", ".gz"}) {
    // Strictly longer, so that something is left to number: ".xml" alone becomes ".xml-2".
    if (base.size() > ending.size() && base.ends_with(ending)) {
      suffix = ending;
      base.remove_suffix(ending.size());
      break;
    }
  }
  std::string name(base);
  name += '-';
  name += std::to_string(number);
  name += suffix;
  return name;
}

}  // namespace crear

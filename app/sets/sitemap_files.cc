#include "app/sets/sitemap_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace crear {

std::string NewestLastmod(std::string_view text) {
  // W3C date-times of one form compare as texts: the greatest is the newest.
  std::string_view newest;
  for (std::size_t at = 0; (at = text.find("<lastmod>", at)) != std::string_view::npos;) {
    at += 9;
    const std::string_view stamp = text.substr(at, text.find('<', at) - at);
    if (stamp > newest) newest = stamp;
  }
  return std::string(newest);
}

std::string SitemapIndex(const std::vector<std::string>& urls,
                         const std::vector<std::string>& newest, std::string_view ns) {
  std::string index(kXmlDeclaration);
  index += "\r\n<sitemapindex xmlns='";
  index += ns;
  index += "'>\r\n";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    index += "<sitemap><loc>" + urls[i] + "</loc>";
    if (!newest[i].empty()) index += "<lastmod>" + newest[i] + "</lastmod>";
    index += "</sitemap>\r\n";
  }
  index += "</sitemapindex>\r\n";
  return index;
}

GzipStream::GzipStream() : stream_(new z_stream{}) {
  // 15 + 16: a gzip header and trailer, with no name and a zero time. zlib's default level:
  // on a sitemap, the best one takes twice the time for files 6% smaller.
  if (deflateInit2(stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    delete stream_;
    throw Failure(ENOMEM, "zlib", "cannot start compressing");
  }
}

GzipStream::~GzipStream() {
  deflateEnd(stream_);
  delete stream_;
}

void GzipStream::Deflate(std::string_view bytes, int flush, std::string& out) {
  stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_->avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    // Grown as the output needs: a sitemap compresses to a tenth or so, and the room
    // deflateBound asks for, its whole size, would be held until written.
    const std::size_t had = out.size();
    const std::size_t room = std::max<std::size_t>(bytes.size() / 8, 1 << 14);
    out.resize(had + room);
    stream_->next_out = reinterpret_cast<Bytef*>(out.data() + had);
    stream_->avail_out = static_cast<uInt>(room);
    const int result = deflate(stream_, flush);
    out.resize(had + room - stream_->avail_out);
    if (result == Z_STREAM_END) return;
    if (result != Z_OK && result != Z_BUF_ERROR) throw Failure(ENOMEM, "zlib", "cannot compress");
    // Without Z_FINISH, done once the input is taken and the output had room to spare.
    if (flush != Z_FINISH && stream_->avail_in == 0 && stream_->avail_out != 0) return;
  }
}

void GzipStream::Add(std::string_view bytes, std::string& out) {
  // zlib counts in 32 bits: a larger piece goes in parts.
  constexpr std::size_t kPart = std::size_t{1} << 30;
  for (; bytes.size() > kPart; bytes.remove_prefix(kPart))
    Deflate(bytes.substr(0, kPart), Z_NO_FLUSH, out);
  Deflate(bytes, Z_NO_FLUSH, out);
}

void GzipStream::End(std::string& out) { Deflate({}, Z_FINISH, out); }

std::string Gzip(std::string_view bytes) {
  GzipStream stream;
  std::string out;
  stream.Add(bytes, out);
  stream.End(out);
  out.shrink_to_fit();
  return out;
}

}  // namespace crear

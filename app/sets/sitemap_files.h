// The pieces of a sitemap written the way the protocol wants a big site's: children listed
// by a sitemap index, and gzip compression.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/output_names.h"
#include "engine/protocol/protocol.h"

struct z_stream_s;  // zlib's

namespace crear {

// The newest lastmod of a sitemap's text (or of a run of its entries); empty without one.
std::string NewestLastmod(std::string_view text);

// The sitemap index listing the children at `urls` with each one's newest lastmod (empty:
// none), in the namespace `ns`.
std::string SitemapIndex(const std::vector<std::string>& urls,
                         const std::vector<std::string>& newest, std::string_view ns);

// `bytes` gzip-compressed (zlib, best compression, no name or time in the header).
std::string Gzip(std::string_view bytes);

// The same compression fed piece by piece, for a file too big to hold: the pieces give the
// bytes that Gzip gives them joined.
class GzipStream final {
 public:
  GzipStream();  // throws Failure when zlib cannot start
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  // Compresses `bytes`, appending to `out` what is ready of the output.
  void Add(std::string_view bytes, std::string& out);
  // Appends the rest of the output, the gzip trailer included; nothing is added after it.
  void End(std::string& out);

 private:
  void Deflate(std::string_view bytes, int flush, std::string& out);
  ::z_stream_s* stream_;
};

}  // namespace crear

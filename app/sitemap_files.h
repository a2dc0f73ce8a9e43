// Writing a sitemap to a file the way the protocol wants a big site's: split into children
// of at most 50,000 entries and 52,428,800 bytes each, listed by a sitemap index, and
// gzip-compressed when the file's name ends in ".gz".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol.h"

namespace crear {

// Where the sitemap `text` splits into whole files of at most `max_entries` entries and
// `max_bytes` bytes each (frame included), every one with the text's own frame: the frame,
// and each file's run of entry lines, all views into `text`. One run, the whole text's
// entries, when it is within both limits; none without entries.
struct SitemapParts {
  std::string_view head;  // the lines before the first entry
  std::string_view tail;  // the lines after the last
  std::vector<std::string_view> bodies;
  // The i-th file's text: head, run, tail.
  std::string File(std::size_t i) const;
};
SitemapParts SplitSitemapParts(std::string_view text, std::uint64_t max_entries = kMaxEntries,
                               std::uint64_t max_bytes = kMaxBytes);

// The sitemap text split as SplitSitemapParts says, each file whole; the text itself when it
// has no entry.
std::vector<std::string> SplitSitemap(std::string_view text,
                                      std::uint64_t max_entries = kMaxEntries,
                                      std::uint64_t max_bytes = kMaxBytes);

// The sitemap index listing `children` (their public URLs) with each one's newest lastmod,
// taken from its text (or its run of entries), in the namespace `ns`.
std::string SitemapIndex(const std::vector<std::string>& urls,
                         const std::vector<std::string_view>& children, std::string_view ns);

// `bytes` gzip-compressed (zlib, best compression, no name or time in the header).
std::string Gzip(std::string_view bytes);
// The bytes of gzip data; throws Failure when they are not.
std::string Gunzip(std::string_view data, const std::string& path);

// "sitemap.xml" gives "sitemap-3.xml"; "sitemap.xml.gz" gives "sitemap-3.xml.gz"; and so
// for ".txt" and ".txt.gz".
std::string ChildName(const std::string& file, int number);

}  // namespace crear

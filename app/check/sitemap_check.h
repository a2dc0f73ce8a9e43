// crear-sitemap-cli --check: whether a sitemap or a sitemap index, plain or gzip, is one
// that search engines take, and if not, every reason with its line.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace crear {

struct CheckResult {
  bool readable = true;               // false: the file could not be read at all
  std::vector<std::string> problems;  // "FILE:LINE: what is wrong"
};

// Checks the file at `path`: well-formed XML; valid against the schema of its namespace
// (0.84 or 0.9, urlset or sitemapindex); within 50,000 entries and 52,428,800 bytes
// uncompressed; every loc absolute, at most 2,048 characters, all of one scheme and host;
// no lastmod after `now`; the xhtml:link and image:image extensions valid, and every
// hreflang cluster whole: a page that names a listed alternate which does not name it
// back is a problem. A file that is not XML is read in the protocol's text format (one
// absolute URL a line, UTF-8, the same limits). For an index, each child is checked too,
// and the clusters across all of them: found where its URL's path puts it below the
// index's folder, else beside the index, and never opened outside that folder.
CheckResult CheckSitemap(const std::string& path, std::time_t now);

}  // namespace crear

// --changes: what a run changed in the sitemap that -o names, for a site build to hand to a
// search engine's submission API or a cache purge.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace crear {

// A sitemap set's URLs, in order, with their lastmod ("" for none).
using SitemapUrls = std::vector<std::pair<std::string, std::string>>;

// The URLs of the sitemap text `text` (XML, a urlset; or a text sitemap, one URL a line).
SitemapUrls UrlsOfSitemapText(const std::string& text);

// The URLs of the set the file at `file` holds: a sitemap, or an index with its children
// beside it; plain or gzip, XML or text. Empty when there is none or it cannot be read, so
// that a first run lists every URL as added. Reads no more than the protocol allows a file.
SitemapUrls UrlsOfSitemapSet(const std::string& file);

// "+ URL" for each URL added, "~ URL" for each whose lastmod changed (both sets dating it),
// in the new set's
// order, then "- URL" for each removed, in the old set's order; a line each.
std::string ChangesBetween(const SitemapUrls& before, const SitemapUrls& after);

}  // namespace crear

// The rules that read a page to decide whether a search engine should be sent it: its
// robots meta tag, canonical link and refresh, and which page a folder's URL names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/page_head.h"
#include "engine/rules/filters.h"
#include "engine/settings/site_settings.h"
#include "platform/file_system.h"

namespace crear {

// Whether `web_path` names a page whose head the rules read (html, htm or xhtml).
bool IsHtmlPage(std::string_view web_path);

// What of a page past its head the run reads, as `settings` say: its images and videos,
// the digest of its content.
PageReads PageReadsOf(const SiteSettings& settings);

// The head of the page at `sFile`, with what PageReadsOf says, read and parsed now; fails
// as the service does.
PageHead PageHeadOf(const SiteSettings& settings, FileSystem& fs, const std::string& sFile);

// Whether the page at `sFile` is what the server sends for its folder's URL: its name is
// one of `index_names`, and no name before it stands beside it.
bool TakesFolderUrl(FileSystem& fs, const std::vector<std::string>& index_names,
                    const std::string& sFile);

// The rule of `settings` by which the page at `page_url` with `head` is left out, if any.
// `page_url` may be its folder's URL ("/blog/" for "/blog/index.html") or its clean one
// ("/about" for "/about.html"): references resolve against either alike, and a reference
// to `file_url` (the page's own file, where it differs) names the page itself.
Refusal PageRefusal(const SiteSettings& settings, const PageHead& head, const std::string& page_url,
                    const std::string& file_url = {});

}  // namespace crear

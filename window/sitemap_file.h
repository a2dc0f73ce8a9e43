// The sitemap file, "sitemap.xml" in the site folder: where it lies, and how the editor
// pane's text becomes its bytes and back. No toolkit here, so this can be tested alone.
#pragma once

#include <string>
#include <string_view>

namespace crear {

inline constexpr char kSitemapFileName[] = "sitemap.xml";

// `sPath` trimmed of blanks, a "/" unless it already ends in one, then `sFile` trimmed of
// blanks, less one leading "/" (looked at before trimming).
std::string BuildCorrectPath(const std::string& sPath, const std::string& sFile);

// The bytes saved for the pane's text (UTF-8, CR LF line ends): the text, and a final CR LF
// unless it already ends with a line end, so that saving what was loaded changes nothing.
std::string SitemapFileBytes(std::string_view editor_text);

// The pane's text for the bytes of a file: UTF-8 as it is, anything else as Windows-1252.
std::string SitemapFileText(std::string_view bytes);

}  // namespace crear

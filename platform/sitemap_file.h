// The sitemap file, "sitemap.xml" in the site folder: where it lies, how its bytes become
// the editor pane's text and back, and the pane's own line ends. No toolkit here.
//
// Text inside the program is UTF-8 with CR LF line ends. A file is read in the encoding it
// was written in (UTF-8, with or without a byte-order mark, or else Windows-1252, which
// gives every byte a character), and saved back in it, so that loading and saving a file
// without an edit gives back its bytes; only its line ends become CR LF and a final one is
// added where it was missing.
#pragma once

#include <string>
#include <string_view>

namespace crear {

inline constexpr char kSitemapFileName[] = "sitemap.xml";

// `sPath` trimmed of blanks, a "/" unless it already ends in one, then `sFile` trimmed of
// blanks, less one leading "/" (looked at before trimming).
std::string BuildCorrectPath(const std::string& sPath, const std::string& sFile);

enum class TextEncoding { kUtf8, kUtf8WithMark, kWindows1252 };

struct DecodedText {
  std::string text;  // UTF-8, CR LF line ends, no byte-order mark
  TextEncoding encoding = TextEncoding::kUtf8;
};

// The text of a file's bytes, and the encoding they were in. Every line end (CR LF, a lone
// CR or a lone LF) becomes CR LF.
DecodedText DecodeSitemapFile(std::string_view bytes);

// The bytes saved for `text` (UTF-8, CR LF line ends): the text and a final CR LF unless
// it already ends with a line end, in `encoding`. A character that Windows-1252 cannot
// hold is written as an XML character reference ("&#x2192;") where XML reads references,
// and as "?" inside a comment, a processing instruction, a CDATA section or markup, so
// that the file stays in the encoding its declaration names and reads back, in any XML
// reader, as the characters the pane held.
std::string EncodeSitemapFile(std::string_view text, TextEncoding encoding);

// The pane's lines: CR LF and a lone CR become LF.
std::string PaneText(std::string_view text);

// Text from the pane's lines: LF, and the line and paragraph separators U+2028 and U+2029
// that the pane keeps between its lines, become CR LF.
std::string CrLfText(std::string_view pane_text);

}  // namespace crear

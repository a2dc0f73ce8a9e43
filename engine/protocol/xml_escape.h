// XML escaping of the text a sitemap's elements hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crear {

// The five XML special characters replaced by entity references.
std::string EscapeURL(std::string_view sURL);

// Appends `text` with the five XML special characters replaced by entity references.
void AppendEscapedUrl(std::string& out, std::string_view text);

// The same for an HTML page's text and attributes: HTML 4 has no "&apos;", so the apostrophe
// is "&#39;".
void AppendEscapedHtml(std::string& out, std::string_view text);

// Appends `text` as XML character data: the five special characters as entities, and the
// control characters XML 1.0 cannot carry left out.
void AppendXmlText(std::string& out, std::string_view text);

// `text` with the five XML entities replaced by their characters; none when an "&" starts
// no entity (none of this program's writers uses another).
std::optional<std::string> XmlUnescape(std::string_view text);

}  // namespace crear

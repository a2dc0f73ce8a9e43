// XML escaping of the text a sitemap's elements hold.
#pragma once

#include <string>
#include <string_view>

namespace crear {

// The five XML special characters replaced by entity references.
std::string EscapeURL(std::string_view sURL);

// Appends `text` with the five XML special characters replaced by entity references.
void AppendEscapedUrl(std::string& out, std::string_view text);

}  // namespace crear

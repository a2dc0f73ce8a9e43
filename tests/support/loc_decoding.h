// Reading a sitemap's <loc> back as a crawler does: XML entities first, then percent escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text.h"

namespace crear {

// The five XML entities replaced by their characters; none when an "&" starts no entity.
inline std::optional<std::string> XmlUnescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    bool known = false;
    for (auto [entity, c] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size() - 1;
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return out;
}

}  // namespace crear

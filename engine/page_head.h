// What the head of an HTML page tells search engines: whether to index it, its canonical
// URL, and whether it sends the reader elsewhere. Read with an HTML5 parser, as browsers
// and crawlers read pages, from the first kPageHeadLimit bytes only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace crear {

inline constexpr std::size_t kPageHeadLimit = 64 * 1024;

struct PageHead {
  bool noindex = false;                    // a robots meta tag says "noindex" or "none"
  std::optional<std::string> canonical;    // the first canonical link's href, as written
  std::optional<std::string> title;        // the first title's text, its white space collapsed
  std::optional<std::string> refresh_url;  // a refresh meta tag's URL; "" for the page itself
  std::optional<std::string> base;         // the base element's href, as written
};

// Parses `html` (the start of a page, any bytes) and reads the elements of its head. Only
// as much is parsed as is needed to know that the head has ended: first `first_prefix`
// bytes (by default a little past where the head seems to end), then four times as many
// each time, up to kPageHeadLimit. Never fails; the answer does not depend on
// `first_prefix`.
PageHead ReadPageHead(std::string_view html,
                      std::optional<std::size_t> first_prefix = std::nullopt);

// The URL of a refresh meta tag's `content` ("5; url=/new"): "" when it names none (the
// page reloads itself), none when the content is no refresh at all.
std::optional<std::string> RefreshUrl(std::string_view content);

}  // namespace crear

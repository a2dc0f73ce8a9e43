// A page's reading (PageHead) as lines of text, one a field, for tests that compare two
// readings and show where they part.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pages/page_head.h"

namespace crear::testing {

inline std::string Described(const PageHead& head) {
  // Built by appending: GCC 12 at -O3 warns falsely of overlap in "a " + std::string(...).
  std::string out;
  const auto line = [&out](std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) out.append(word);
    out.append("\n");
  };
  const auto field = [&line](std::string_view name, const std::optional<std::string>& value) {
    if (value) {
      line({name, " [", *value, "]"});
    } else {
      line({name, " none"});
    }
  };
  if (head.noindex) line({"noindex"});
  field("canonical", head.canonical);
  field("title", head.title);
  field("refresh", head.refresh_url);
  field("base", head.base);
  field("lang", head.lang);
  field("og:title", head.og_title);
  field("og:description", head.og_description);
  field("description", head.description);
  for (const HreflangLink& link : head.alternates)
    line({"alternate ", link.hreflang, " ", link.href});
  for (const std::string& image : head.images) line({"image ", image});
  line({"decorative ", std::to_string(head.decorative_images)});
  for (const PageVideo& video : head.videos) {
    line({"video ", video.src, " poster ", video.poster});
    field(" title", video.title);
    field(" aria-label", video.aria_label);
  }
  for (const std::optional<std::string>& date : head.dates) field("date", date);
  if (head.cut) line({"cut at ", std::to_string(head.cut->length)});
  if (head.digest) {
    out.append("digest");
    for (const std::uint8_t byte : *head.digest) out.append(" ").append(std::to_string(byte));
    out.append("\n");
  }
  return out;
}

}  // namespace crear::testing

// A page's reading (PageHead) as lines of text, one a field, for tests that compare two
// readings and show where they part.
#pragma once

#include <optional>
#include <string>

#include "engine/pages/page_head.h"

namespace crear::testing {

inline std::string Described(const PageHead& head) {
  std::string out;
  const auto line = [&out](const char* name, const std::optional<std::string>& value) {
    out += name;
    out += value ? " [" + *value + "]\n" : " none\n";
  };
  out += head.noindex ? "noindex\n" : "";
  line("canonical", head.canonical);
  line("title", head.title);
  line("refresh", head.refresh_url);
  line("base", head.base);
  line("lang", head.lang);
  line("og:title", head.og_title);
  line("og:description", head.og_description);
  line("description", head.description);
  for (const HreflangLink& link : head.alternates)
    out += "alternate " + link.hreflang + " " + link.href + "\n";
  for (const std::string& image : head.images) out += "image " + image + "\n";
  out += "decorative " + std::to_string(head.decorative_images) + "\n";
  for (const PageVideo& video : head.videos) {
    out += "video " + video.src + " poster " + video.poster + "\n";
    line(" title", video.title);
    line(" aria-label", video.aria_label);
  }
  for (const std::optional<std::string>& date : head.dates) line("date", date);
  if (head.cut) out += "cut at " + std::to_string(head.cut->length) + "\n";
  return out;
}

}  // namespace crear::testing

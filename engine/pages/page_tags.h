// What the readers of a page take from one element, whichever pass read it: the tree's
// nodes (ParseHtml) or the stream of tokens (StreamPage). Each reader is handed the
// element's attributes as a call, `attribute(name)` giving the value as the parser decoded
// it or none, so that both passes read alike by construction.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pages/page_head.h"
#include "engine/pages/srcset.h"
#include "platform/text.h"

namespace crear {

// Whether one of the tokens of `list`, split at `separator` and trimmed, is `word`, case
// ignored: a rel's words, a robots meta's.
template <typename IsSeparator>
bool HasToken(std::string_view list, std::string_view word, IsSeparator is_separator) {
  while (!list.empty()) {
    const auto end = static_cast<std::size_t>(std::find_if(list.begin(), list.end(), is_separator) -
                                              list.begin());
    if (EqualsIgnoringCase(TrimAsciiSpace(list.substr(0, end)), word)) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// The elements of a head that ReadHeadElement reads.
enum class HeadTag { kMeta, kLink, kTitle, kScript, kBase };

// Reads one element of the head into `head`; `text()` gives a title's or a script's text.
template <typename AttributeOf, typename TextOf>
void ReadHeadElement(HeadTag tag, const AttributeOf& attribute, const TextOf& text, PageHead& head);

// Whether the page marks an <img> as decoration, which image search does not want: an
// empty alt, role "presentation" or "none", aria-hidden "true".
template <typename AttributeOf>
bool IsDecorative(const AttributeOf& attribute) {
  if (const std::optional<std::string_view> alt = attribute("alt");
      alt && TrimAsciiSpace(*alt).empty()) {
    return true;
  }
  if (const std::optional<std::string_view> role = attribute("role");
      role && (EqualsIgnoringCase(TrimAsciiSpace(*role), "presentation") ||
               EqualsIgnoringCase(TrimAsciiSpace(*role), "none"))) {
    return true;
  }
  const std::optional<std::string_view> hidden = attribute("aria-hidden");
  return hidden && EqualsIgnoringCase(TrimAsciiSpace(*hidden), "true");
}

// The candidates of an <img> (`is_img`) or a <source>, offered to `keep` in order: an img's
// src counts as its 1x, ahead of its srcset's largest.
template <typename AttributeOf, typename Keep>
void OfferCandidates(bool is_img, const AttributeOf& attribute, const Keep& keep) {
  if (is_img) {
    if (const std::optional<std::string_view> src = attribute("src");
        src && !TrimAsciiSpace(*src).empty()) {
      keep(ImageCandidate{*src, false, 1});
    }
  }
  if (const std::optional<std::string_view> srcset = attribute("srcset")) {
    if (const std::optional<ImageCandidate> largest = LargestOf(*srcset)) keep(*largest);
  }
}

// A <video> as its attributes give it; the src of its first <source> is the caller's.
template <typename AttributeOf>
PageVideo VideoAttributes(const AttributeOf& attribute) {
  PageVideo read;
  const auto text = [&attribute](const char* name) -> std::optional<std::string> {
    const std::optional<std::string_view> value = attribute(name);
    if (!value || TrimAsciiSpace(*value).empty()) return std::nullopt;
    return std::string(TrimAsciiSpace(*value));
  };
  read.src = text("src").value_or("");
  read.poster = text("poster").value_or("");
  read.title = text("title");
  read.aria_label = text("aria-label");
  return read;
}

// The src a <source> child gives a video whose src is still empty.
template <typename AttributeOf>
void TakeSourceOf(const AttributeOf& source, PageVideo& video) {
  if (!video.src.empty()) return;
  if (const std::optional<std::string_view> src = source("src")) {
    video.src = std::string(TrimAsciiSpace(*src));
  }
}

// The source a meta property or name gives a date, if any.
std::optional<PageDateSource> MetaDateSource(std::string_view property);

// A JSON-LD script's "dateModified" and "datePublished" into `head`'s dates.
void ReadJsonLdDates(std::string_view script, PageHead& head);

template <typename AttributeOf, typename TextOf>
void ReadHeadElement(HeadTag tag, const AttributeOf& attribute, const TextOf& text,
                     PageHead& head) {
  switch (tag) {
    case HeadTag::kMeta: {
      const std::optional<std::string_view> content = attribute("content");
      if (!content) return;
      const std::optional<std::string_view> name = attribute("name");
      if (name && EqualsIgnoringCase(*name, "robots")) {
        const auto comma = [](char c) { return c == ','; };
        if (HasToken(*content, "noindex", comma) || HasToken(*content, "none", comma)) {
          head.noindex = true;
        }
      }
      const std::optional<std::string_view> property = attribute("property");
      if (property && EqualsIgnoringCase(*property, "og:image")) {
        head.images.emplace_back(*content);
      }
      const auto first = [&content](std::optional<std::string>& field) {
        if (!field) field = std::string(*content);
      };
      if (name && EqualsIgnoringCase(*name, "description")) first(head.description);
      // Written with property (Open Graph's way) or name, as sites do both.
      for (const std::optional<std::string_view>& which : {property, name}) {
        if (!which) continue;
        if (EqualsIgnoringCase(*which, "og:title")) first(head.og_title);
        if (EqualsIgnoringCase(*which, "og:description")) first(head.og_description);
        if (const std::optional<PageDateSource> source = MetaDateSource(*which)) {
          first(head.dates[static_cast<std::size_t>(*source)]);
        }
      }
      const std::optional<std::string_view> equiv = attribute("http-equiv");
      if (equiv && EqualsIgnoringCase(*equiv, "refresh") && !head.refresh_url) {
        head.refresh_url = RefreshUrl(*content);
      }
      return;
    }
    case HeadTag::kLink: {
      const std::optional<std::string_view> rel = attribute("rel");
      const std::optional<std::string_view> href = attribute("href");
      if (!rel || !href) return;
      if (!head.canonical && HasToken(*rel, "canonical", IsAsciiSpace)) {
        head.canonical = std::string(*href);
      }
      const std::optional<std::string_view> hreflang = attribute("hreflang");
      if (hreflang && HasToken(*rel, "alternate", IsAsciiSpace)) {
        head.alternates.push_back(HreflangLink{std::string(*hreflang), std::string(*href)});
      }
      return;
    }
    case HeadTag::kTitle:
      if (!head.title) {
        // Its text as a browser shows it: runs of white space one blank, none at the ends.
        std::string collapsed;
        for (const char c : text()) {
          if (IsAsciiSpace(c)) {
            if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
          } else {
            collapsed += c;
          }
        }
        while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (!collapsed.empty()) head.title = std::move(collapsed);
      }
      return;
    case HeadTag::kScript:
      if (const std::optional<std::string_view> type = attribute("type");
          type && EqualsIgnoringCase(TrimAsciiSpace(*type), "application/ld+json")) {
        ReadJsonLdDates(text(), head);
      }
      return;
    case HeadTag::kBase:
      if (const std::optional<std::string_view> href = attribute("href"); href && !head.base) {
        head.base = std::string(*href);
      }
      return;
  }
}

}  // namespace crear

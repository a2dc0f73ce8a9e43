/*
 * Picks one image from a srcset text in a single pass from left to right. LargestOf cuts out a URL
 * and its descriptors, turns those into a size, and hands the candidate to KeepLarger, which holds
 * the rule for which of two wins. LargestCandidate passes on the URL alone. The URLs are views
 * into the caller's text, so that text must outlive the result.
 */
#include "engine/pages/srcset.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace crear {

std::optional<ImageCandidate> LargestOf(std::string_view srcset) {
  // HTML's srcset grammar: "URL [descriptor], URL [descriptor], ...", where a URL may hold
  // commas but not end in one.
  std::optional<ImageCandidate> best;
  std::size_t at = 0;
  const auto is_space = [&](std::size_t i) { return IsAsciiSpace(srcset[i]); };
  while (at < srcset.size()) {
    while (at < srcset.size() && (is_space(at) || srcset[at] == ',')) ++at;
    if (at == srcset.size()) break;
    const std::size_t start = at;
    while (at < srcset.size() && !is_space(at)) ++at;
    std::string_view url = srcset.substr(start, at - start);
    std::string_view descriptors;
    // In "a.jpg, b.jpg 2x" the comma touches the first URL: it ends that candidate, which then has
    // no descriptors.
    if (url.ends_with(',')) {
      while (url.ends_with(',')) url.remove_suffix(1);
    } else {
      const std::size_t end = std::min(srcset.find(',', at), srcset.size());
      descriptors = srcset.substr(at, end - at);
      at = end;
    }
    // A candidate without a usable descriptor counts as 1x.
    bool by_width = false;
    double size = 1;
    while (!descriptors.empty()) {
      while (!descriptors.empty() && IsAsciiSpace(descriptors.front()))
        descriptors.remove_prefix(1);
      std::size_t length = 0;
      while (length < descriptors.size() && !IsAsciiSpace(descriptors[length])) ++length;
      const std::string_view word = descriptors.substr(0, length);
      descriptors.remove_prefix(length);
      // Words that are no number ending in w or x are passed over; of several good ones the last
      // stands.
      if (word.size() < 2 || (word.back() != 'w' && word.back() != 'x')) continue;
      double value = 0;
      const auto [end, error] = std::from_chars(word.data(), word.data() + word.size() - 1, value);
      // The negated test refuses NaN along with zero and negatives.
      if (error != std::errc() || end != word.data() + word.size() - 1 || !(value > 0)) continue;
      by_width = word.back() == 'w';
      size = value;
    }
    if (url.empty()) continue;
    KeepLarger(best, ImageCandidate{url, by_width, size});
  }
  return best;
}

void KeepLarger(std::optional<ImageCandidate>& best, const ImageCandidate& candidate) {
  // A width says more than a density: where both stand, the widest wins; the first of
  // equals stays.
  if (!best || (candidate.by_width && !best->by_width) ||
      (candidate.by_width == best->by_width && candidate.size > best->size)) {
    best = candidate;
  }
}

std::optional<std::string_view> LargestCandidate(std::string_view srcset) {
  const std::optional<ImageCandidate> largest = LargestOf(srcset);
  if (!largest) return std::nullopt;
  return largest->url;
}

}  // namespace crear

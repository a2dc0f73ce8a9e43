// The candidates of an image's srcset attribute, by HTML's grammar, and the largest of them.
#pragma once

#include <optional>
#include <string_view>

namespace crear {

// One candidate of an image: its URL, and its width ("800w") or pixel density ("2x").
struct ImageCandidate {
  std::string_view url;
  bool by_width = false;
  double size = 1;
};

// The largest candidate of a srcset attribute (by width, else by pixel density, the first
// of equals), or none when it names none.
std::optional<ImageCandidate> LargestOf(std::string_view srcset);
// `candidate` into `best` where it is the larger, as LargestOf compares them.
void KeepLarger(std::optional<ImageCandidate>& best, const ImageCandidate& candidate);
// The URL of LargestOf.
std::optional<std::string_view> LargestCandidate(std::string_view srcset);

}  // namespace crear

/*
 * Makes the numbered names of an output's child files and recognises them again. IsChildName takes
 * its pattern from ChildName itself, so the two agree on where the number goes. IsOwnOutput uses
 * it to tell whether a path is an output or a child lying beside one.
 */
#include "engine/protocol/output_names.h"

namespace crear {

bool IsChildName(const std::string& file, std::string_view name) {
  std::string pattern = ChildName(file, 0);
  pattern.erase(0, pattern.rfind('/') + 1);  // "sitemap-0.xml"
  // The last "-0" is the number just added, as no suffix holds one: "map-01.xml" gives
  // "map-01-0.xml".
  const std::size_t zero = pattern.rfind("-0");
  const std::string_view before = std::string_view(pattern).substr(0, zero + 1);
  const std::string_view after = std::string_view(pattern).substr(zero + 2);
  // The strict size test leaves at least one character for the number, which front() below needs.
  if (name.size() <= before.size() + after.size() || !name.starts_with(before) ||
      !name.ends_with(after)) {
    return false;
  }
  const std::string_view digits =
      name.substr(before.size(), name.size() - before.size() - after.size());
  return digits.size() <= 9 && digits.front() != '0' &&
         digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string ChildName(const std::string& file, int number) {
  std::string_view base = file;
  std::string_view suffix;
  // Longer endings come first: were ".gz" tried before ".xml.gz", "sitemap.xml.gz" would give
  // "sitemap.xml-3.gz".
  for (const std::string_view ending : {".xml.gz", ".txt.gz", ".xml", ".txt", ".html", ".gz"}) {
    if (base.size() > ending.size() && base.ends_with(ending)) {
      suffix = ending;
      base.remove_suffix(ending.size());
      break;
    }
  }
  std::string name(base);
  name += '-';
  name += std::to_string(number);
  name += suffix;
  return name;
}

bool IsOwnOutput(const std::vector<OwnOutput>& outputs, std::string_view web_path) {
  const std::string_view folder = web_path.substr(0, web_path.rfind('/') + 1);
  for (const OwnOutput& output : outputs) {
    const std::string_view own = output.web_path;
    if (own == web_path) return true;
    // IsChildName compares file names alone, so the folders must be compared here.
    if (output.with_children && own.substr(0, own.rfind('/') + 1) == folder &&
        IsChildName(output.web_path, web_path.substr(folder.size()))) {
      return true;
    }
  }
  return false;
}

}  // namespace crear

// How the files of a run's outputs are named: a big set's children beside its first file,
// and which names those are, for the writers that make them and remove them, and for the
// walk, which never lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace crear {

// "sitemap.xml" gives "sitemap-3.xml"; "sitemap.xml.gz" gives "sitemap-3.xml.gz"; and so
// for ".txt", ".txt.gz" and ".html".
std::string ChildName(const std::string& file, int number);
// Whether the file name `name` is one ChildName gives `file` (with any number past 0).
bool IsChildName(const std::string& file, std::string_view name);

// An output of the run that lies in the site's folder, as the walk meets it.
struct OwnOutput {
  std::string web_path;        // its relative web path ("/sitemap.xml")
  bool with_children = false;  // its children (ChildName) beside it are outputs too
};
// Whether the item at relative web path `web_path` is one of `outputs` or their children.
bool IsOwnOutput(const std::vector<OwnOutput>& outputs, std::string_view web_path);

}  // namespace crear

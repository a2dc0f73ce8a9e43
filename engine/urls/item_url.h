// The URL of an item in the site folder: its relative web path, and that path below the
// base URL, encoded as a URL holds it.
#pragma once

#include <string>
#include <string_view>

namespace crear {

// `sFile` with the root folder's Path `sRootPath` removed from its start, always beginning
// with "/": "/srv/site/a/b.html" below "/srv/site" is "/a/b.html". A path that does not
// start with the root's is kept whole. Nothing else changes: a "\" is a character of a
// name on this platform, not a separator.
std::string RelativeWebPath(const std::string& sFile, const std::string& sRootPath);

// The base URL, trimmed of blanks, and the relative web path joined by exactly one "/":
// one is added unless the base ends in it, and one leading "/" of `sFile` is dropped.
// `sFile` is never trimmed: a blank that starts a name belongs to it.
std::string BuildCorrectWebPath(const std::string& sPath, const std::string& sFile);

// The URL of an item, ready for escaping: the joined base URL and relative web path, with
// the base's scheme and authority kept as typed (only bytes no authority may hold are
// escaped), the rest of the base percent-encoded (keeping a valid "%XX" there) and the
// relative web path percent-encoded whole, "%" too.
std::string ItemUrl(const std::string& sWebServer, const std::string& web_path);

// Whether `holds` answers true for a folder that the item at `web_path` lies in, the nearest
// first ("/a/b/c.html": "/a/b", then "/a"); the root folder is never asked.
template <typename Holds>
bool AnyFolderAbove(std::string_view web_path, Holds holds) {
  for (std::size_t end = web_path.rfind('/'); end != std::string_view::npos && end > 0;
       end = web_path.rfind('/', end - 1)) {
    if (holds(web_path.substr(0, end))) return true;
  }
  return false;
}

}  // namespace crear

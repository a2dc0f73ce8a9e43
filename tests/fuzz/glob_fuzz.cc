// The exclude globs against the C library's fnmatch(3) on small patterns and paths: the
// automaton answers as trying each way a star could match would, only without its cost.
#include <fnmatch.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/rules/glob.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Whether the pattern's `**` component is at `p`: "**" standing alone between slashes.
bool FoldersAt(std::string_view pattern, std::size_t p) {
  return pattern.compare(p, 2, "**") == 0 && (p == 0 || pattern[p - 1] == '/') &&
         (p + 2 == pattern.size() || pattern[p + 2] == '/');
}

// The reference, which shares nothing with the automaton: the C library's fnmatch(3) for
// each part between "**" components (FNM_PATHNAME: no "*", "?" or set matches a "/"),
// and every way those components could match, tried in turn.
bool Reference(const std::string& pattern, std::string_view text) {
  std::size_t folders = 0;
  while (folders < pattern.size() && !FoldersAt(pattern, folders)) ++folders;
  if (folders >= pattern.size()) {
    return fnmatch(pattern.c_str(), std::string(text).c_str(), FNM_PATHNAME) == 0;
  }
  // The head before "**" names whole folders: it ends in "/" (or is empty) and its match
  // ends at a "/" of the text.
  const std::string head = pattern.substr(0, folders == 0 ? 0 : folders - 1);
  const bool at_end = folders + 2 == pattern.size();
  const std::string rest = at_end ? "" : pattern.substr(folders + 3);
  for (std::size_t start = 0; start <= text.size(); ++start) {
    if (folders == 0) {
      if (start > 0) break;
    } else if (start == 0 || text[start - 1] != '/' ||
               fnmatch(head.c_str(), std::string(text.substr(0, start - 1)).c_str(),
                       FNM_PATHNAME) != 0) {
      continue;
    }
    if (at_end) return true;  // "/**": everything below
    // "**/": none or more whole folders, then the rest.
    for (std::size_t at = start; at <= text.size(); ++at) {
      if ((at == start || text[at - 1] == '/') && Reference(rest, text.substr(at))) return true;
    }
  }
  return false;
}

// Patterns that fnmatch reads otherwise, by rules of its own: POSIX classes ("[[:alpha:]]"),
// a "/" inside a set, which our sets take as plain members, an escaped "/", and a final
// "\\" with nothing to take, which fnmatch refuses and our rules read as itself.
bool OutsideOurRules(std::string_view pattern) {
  if (pattern.find("\\/") != std::string_view::npos) return true;
  const std::size_t last = pattern.find_last_not_of('\\');
  if ((pattern.size() - (last == std::string_view::npos ? 0 : last + 1)) % 2 == 1) return true;
  for (const char* form : {"[:", "[=", "[."}) {
    if (pattern.find(form) != std::string_view::npos) return true;
  }
  for (std::size_t set = pattern.find('['); set != std::string_view::npos;
       set = pattern.find('[', set + 1)) {
    const std::size_t close = pattern.find(']', set + 2);
    if (pattern.substr(set, close - set).find('/') != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string input(fuzz::AsText(data, size));
  // "pattern\npath", both short enough for the reference's backtracking.
  const std::size_t cut = input.find('\n');
  if (cut == std::string::npos || cut > 16 || input.size() - cut - 1 > 24) return 0;
  const std::string pattern = input.substr(0, cut);
  // A web path: no name in it is empty.
  const std::string path = "/" + input.substr(cut + 1);
  std::string error;
  const std::optional<Glob> glob = Glob::Parse(pattern, &error);
  if (!glob || pattern.starts_with('!') || pattern.ends_with('/') || OutsideOurRules(pattern) ||
      input.find('\0') != std::string::npos || path.find("//") != std::string::npos) {
    return 0;
  }
  // As Parse anchors it: a pattern with no "/" but at its end matches at any depth.
  std::string body = pattern.starts_with('/') ? pattern.substr(1) : pattern;
  if (pattern.find('/') == std::string::npos) body = "**/" + body;
  FUZZ_CHECK(glob->Matches(path, false) == Reference(body, path.substr(1)));
  return 0;
}

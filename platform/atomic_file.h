// Writing a whole file so that readers see either the old content or the new, never a part.
#pragma once

#include <string>
#include <string_view>

namespace crear {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`. An existing file keeps its permissions; a new one gets 0666 less the umask.
// Throws Failure naming the path and the reason; `path` is then left as it was, and the
// temporary file is removed.
void ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace crear

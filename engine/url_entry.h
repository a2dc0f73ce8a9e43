// The URL entry builder: one item found in the site folder becomes one <url> line.
#pragma once

#include <string>
#include <string_view>

#include "engine/run_state.h"
#include "platform/date_time.h"
#include "platform/file_system.h"

namespace crear {

// The entry line for the item at full path `sFile` modified at `dData`, or the empty text
// when a filter refuses it. Reads the root folder, base URL and UTC offset from `state`;
// `fs` and the item's listed size serve the redirection test. Failures of the service
// pass to the caller.
std::string GetFileLink(const RunState& state, FileSystem& fs, const std::string& sFile,
                        const DateTime& dData,
                        std::optional<std::uint64_t> listed_size = std::nullopt);

// `sFile` with every occurrence of `sLocalDir` removed and every "\" turned into "/".
std::string RelativeWebPath(const std::string& sFile, const std::string& sLocalDir);

// "YYYY-MM-DDThh:mm:ssZ" for `dLocal` shifted back by `utcOffset` hours.
std::string Iso8601Date(const DateTime& dLocal, int utcOffset);

// The base URL and the relative web path joined by exactly one "/"; both are trimmed of
// blanks at their ends (only one leading "/" of `sFile` is dropped, before trimming).
std::string BuildCorrectWebPath(const std::string& sPath, const std::string& sFile);

// RFC 3986 escaping of the URL's bytes: unreserved and sub-delimiter characters, ":",
// "@", "/" and an existing "%XX" stay; every other byte becomes "%XX" (upper case).
std::string PercentEncode(std::string_view sURL);

// The five XML special characters replaced by entity references.
std::string EscapeURL(std::string_view sURL);

}  // namespace crear

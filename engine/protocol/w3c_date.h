// Dates as the Sitemaps protocol writes them (W3C date-times), and read back.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace crear {

// How far past the run's clock a date may lie (clocks of build machines drift) before it
// is taken for a wrong one.
inline constexpr std::time_t kFutureDateSlack = 24 * 60 * 60;

// "YYYY-MM-DDThh:mm:ssZ" for `dLocal` shifted back by `utcOffset` hours, the year in four
// digits ("0500-03-01T00:00:00Z"). Throws Failure
// for a date that is not a real one or falls outside the years 1 to 9999, which no sitemap
// can carry.
std::string Iso8601Date(const DateTime& dLocal, int utcOffset);

// `date` (UTC) as seconds since 1970.
std::time_t SecondsOf(const DateTime& date);

// The W3C date-time `text` as seconds since 1970 (UTC), for the forms a sitemap uses:
// YYYY-MM-DD, with an optional time "Thh:mm[:ss[.s+]]" and zone ("Z" or "+hh:mm"). None
// when it is not one.
std::optional<std::time_t> ParseW3cDateTime(std::string_view text);

}  // namespace crear

// The exit statuses of crear-sitemap-cli.
#pragma once

namespace crear {

inline constexpr int kExitDone = 0;
inline constexpr int kExitAborted = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailuresPassedOver = 3;  // written, with failures ignored or skipped

}  // namespace crear

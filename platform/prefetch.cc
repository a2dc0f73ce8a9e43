/*
 * Counts hardware threads, held to 1 to 16; unknown (0) gives 1.
 */
#include "platform/prefetch.h"

#include <algorithm>

namespace crear {

unsigned DefaultJobs() {
  constexpr unsigned kMostJobs = 16;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs);
}

}  // namespace crear

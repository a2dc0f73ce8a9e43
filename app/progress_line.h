// One line on a terminal that counts what a run has scanned, redrawn in place.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>

#include "engine/sitemap_engine.h"

namespace crear {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(std::ostream& err, std::function<Clock::time_point()> now = Clock::now);

  // Redraws the line, at most ten times a second.
  void Update(const RunStats& stats);
  // Erases the line, if one was drawn.
  void Clear();

 private:
  std::ostream& err_;
  std::function<Clock::time_point()> now_;
  Clock::time_point next_draw_{};
  bool drawn_ = false;
};

}  // namespace crear

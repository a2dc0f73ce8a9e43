// One line on a terminal that counts what a run has scanned, redrawn in place.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>

#include "engine/run/sitemap_engine.h"

namespace crear {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // `columns` gives the terminal's width when a line is drawn (0: unknown), so that the line
  // follows a resize; by default standard error's.
  explicit ProgressLine(std::ostream& err, std::function<Clock::time_point()> now = Clock::now,
                        std::function<int()> columns = StandardErrorColumns);

  // The width of the terminal on standard error; 0 when it is none.
  static int StandardErrorColumns();

  // Redraws the line, at most ten times a second, starting with the program's prefix and
  // cut to one column less than the terminal's width, so that it never wraps (a wrapped
  // line cannot be erased in place and leaves stale rows).
  void Update(const RunStats& stats);
  // Erases the line, if one was drawn.
  void Clear();

 private:
  std::ostream& err_;
  std::function<Clock::time_point()> now_;
  std::function<int()> columns_;
  Clock::time_point next_draw_{};
  bool drawn_ = false;
};

}  // namespace crear

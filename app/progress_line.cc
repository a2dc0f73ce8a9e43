#include "app/progress_line.h"

#include <ostream>

namespace crear {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr char kEraseLine[] = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, std::function<Clock::time_point()> now)
    : err_(err), now_(std::move(now)) {}

void ProgressLine::Update(const RunStats& stats) {
  const Clock::time_point now = now_();
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawInterval;
  err_ << kEraseLine << "Scanned " << stats.folders << " folders, " << stats.items << " items"
       << std::flush;
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  err_ << kEraseLine << std::flush;
  drawn_ = false;
}

}  // namespace crear

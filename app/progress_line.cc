/*
 * Keeps a running count on one terminal row by rewriting it in place, with drawn_ telling Clear
 * whether there is a row to erase.
 */
#include "app/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace crear {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr char kEraseLine[] = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, std::function<Clock::time_point()> now,
                           std::function<int()> columns)
    : err_(err), now_(std::move(now)), columns_(std::move(columns)) {}

int ProgressLine::StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ProgressLine::Update(const RunStats& stats) {
  const Clock::time_point now = now_();
  // A call that comes too early is dropped, not deferred, so the row can lag behind the latest
  // counts.
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawInterval;
  std::string line = "crear-sitemap-cli: scanned " + std::to_string(stats.folders) +
                     (stats.folders == 1 ? " folder, " : " folders, ") +
                     std::to_string(stats.items) + (stats.items == 1 ? " item" : " items");
  // ASCII all of it, so that a byte is a column.
  const int columns = columns_ ? columns_() : 0;
  // At 80 columns, 80 bytes or more are cut to 79; a width of 0 or 1 cuts nothing.
  if (columns > 1 && line.size() >= static_cast<std::size_t>(columns)) {
    line.resize(static_cast<std::size_t>(columns - 1));
  }
  err_ << kEraseLine << line << std::flush;
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  err_ << kEraseLine << std::flush;
  // next_draw_ stays as it was, so an Update soon after this may still draw nothing.
  drawn_ = false;
}

}  // namespace crear

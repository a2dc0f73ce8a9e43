#include "window/layout.h"

#include <cfenv>
#include <cmath>

namespace crear {

std::optional<QSize> PaneSizeForClient(double client_width, double client_height, double pane_left,
                                       double pane_top) {
  // std::nearbyint rounds halves to even in the default rounding mode.
  const double height = std::nearbyint(client_height - pane_top - 240);
  const double width = std::nearbyint(client_width - pane_left - 160);
  if (height <= 0 || width <= 0) return std::nullopt;
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace crear

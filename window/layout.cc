/*
 * Converts twips to pixels, enlarged by the factor LayoutScaleFor derives from the font, and sizes
 * the editor pane in twips; no state is kept, so callers pass the scale in.
 */
#include "window/layout.h"

#include <cfenv>
#include <cmath>

#include <QFontMetricsF>

namespace crear {

double LayoutScaleFor(const QFont& font) {
  QFont design = font;
  design.setPixelSize(kDesignPixelSize);
  const double ratio = QFontMetricsF(font).height() / QFontMetricsF(design).height();
  return ratio > 1.0 ? ratio : 1.0;
}

int ScaledTwipsToPixels(double scale, int twips) {
  // Unscaled values must truncate as TwipsToPixels does: 100 twips give 6 pixels here, while the
  // rounding below would give 7.
  if (scale == 1.0) return TwipsToPixels(twips);
  return static_cast<int>(std::lround(twips * scale / kTwipsPerPixel));
}

QRect ScaledTwipsRect(double scale, int left, int top, int width, int height) {
  if (scale == 1.0) return TwipsRect(left, top, width, height);
  return QRect(ScaledTwipsToPixels(scale, left), ScaledTwipsToPixels(scale, top),
               ScaledTwipsToPixels(scale, width), ScaledTwipsToPixels(scale, height));
}

std::optional<QSize> PaneSizeForClient(double client_width, double client_height, double pane_left,
                                       double pane_top) {
  // std::nearbyint rounds halves to even in the default rounding mode.
  const double height = std::nearbyint(client_height - pane_top - 240);
  const double width = std::nearbyint(client_width - pane_left - 160);
  // Tested after rounding, so half a twip of room becomes 0 and yields no size, while 0.6 becomes
  // 1 and does.
  if (height <= 0 || width <= 0) return std::nullopt;
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace crear

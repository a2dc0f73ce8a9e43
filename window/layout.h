// The window's geometry is designed in twips (1/1440 inch); Qt works in device-independent
// pixels, 15 twips each.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <optional>

namespace crear {

inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

// The size of the font the layout is designed for: the platform's default, Qt's 9 points
// where the desktop says nothing, at 96 dots per inch (twips are 15 to a pixel there).
inline constexpr int kDesignPixelSize = 12;

// How much larger than the design's `font` is: the ratio of its line height to that of the
// same family at kDesignPixelSize, whether the user chose more points or more dots per
// inch; 1 for a font no larger, so that the design's own font changes nothing.
double LayoutScaleFor(const QFont& font);

// A rectangle in twips as pixels, every value scaled by `scale`; at 1, TwipsRect exactly.
QRect ScaledTwipsRect(double scale, int left, int top, int width, int height);
// Twips as pixels, scaled.
int ScaledTwipsToPixels(double scale, int twips);

// The editor pane's size for a client area, all in twips: it keeps margins of 240 below and
// 160 to the right. Values are rounded to the nearest twip, halves to even. Empty when the
// client area leaves no room (either value zero or less).
std::optional<QSize> PaneSizeForClient(double client_width, double client_height, double pane_left,
                                       double pane_top);

}  // namespace crear

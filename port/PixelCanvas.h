#pragma once
// Drawing and pixel reads on a game's own picture, with the rules of the original canvas: a rectangle
// given as (left, top, right, bottom) covers neither its right column nor its bottom row, and a read
// outside the picture answers no colour, which every game takes as a wall. The Tennis game's playing
// area uses it; any game that decides collisions by reading its picture should too.
#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

namespace port {

// The pixels that a canvas call with (left, top, right, bottom) covers: right and bottom excluded.
// Empty when right <= left or bottom <= top.
QRect vclRect(int left, int top, int right, int bottom);

// Fills that rectangle with `colour`; the part outside the picture is left out.
void fillVclRect(QImage& image, int left, int top, int right, int bottom, const QColor& colour);

// The colour at (x, y) as 0xRRGGBB; nothing outside the picture.
std::optional<QRgb> pixelAt(const QImage& image, int x, int y);

// True unless (x, y) lies inside the picture and holds exactly `field` (0xRRGGBB).
bool isWall(const QImage& image, int x, int y, QRgb field);

} // namespace port

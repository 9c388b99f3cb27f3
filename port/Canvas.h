#pragma once
// Drawing on and reading from a picture with the rules of a Windows GDI canvas, for the games that decide
// collisions by the colours of their own pictures (Maze, Tennis, Static Pattern). The picture is always
// the model's own QImage, never a widget or the screen.
//
// Rules shared by every caller:
//   - A rectangle is given as (left, top, right, bottom) and covers left <= x < right, top <= y < bottom:
//     the right and bottom edges are not part of it.
//   - A pixel read outside the picture answers "wall" (black), so a game that walls in its playing area
//     with black never mistakes the outside for a coloured target.
//   - A line of width w from a move-to point to a line-to point covers the rectangle spanned by the two
//     points, widened by w / 2 on every side (both end points included); aliased, no blending.
#include <QColor>
#include <QImage>
#include <QRect>

namespace port {

// The picture area of a (left, top, right, bottom) rectangle; empty when right <= left or bottom <= top.
QRect canvasRect(int left, int top, int right, int bottom);

// Fills (left, top)-(right, bottom), clipped to the picture.
void canvasFill(QImage& picture, int left, int top, int right, int bottom, QColor colour);

// A straight horizontal or vertical line of the given pen width from (x0, y0) to (x1, y1), clipped.
void canvasLine(QImage& picture, int x0, int y0, int x1, int y1, int penWidth, QColor colour);

// Draws `image` with its top-left corner at (x, y), blending by its alpha (a transparent picture leaves
// the background); a null image draws nothing. Answers the picture area it touched.
QRect canvasDraw(QImage& picture, int x, int y, const QImage& image);

// Colours as canvasPixel answers them (0xRRGGBB, no alpha).
constexpr QRgb kCanvasWhite = 0xFFFFFFu;
constexpr QRgb kCanvasBlack = 0x000000u;

// The colour (0xRRGGBB, alpha dropped) at (x, y); black outside the picture.
QRgb canvasPixel(const QImage& picture, int x, int y);

} // namespace port

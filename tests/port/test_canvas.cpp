// Canvas rules on a picture: rectangles leave out their right and bottom edges, lines of width 3 cover
// one pixel either side and both ends, and a read outside the picture is wall (black).
#include "port/Canvas.h"

#include <gtest/gtest.h>

namespace {

QImage white(int w, int h)
{
    // RGB32 filled with white, so every pixel starts out different from black.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

int countBlack(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += port::canvasPixel(image, x, y) == port::kCanvasBlack;
    return n;
}

} // namespace

TEST(Canvas, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    struct Case {
        int l, t, r, b;
        QRect want;
    };
    const Case cases[] = {
        {0, 0, 36, 33, QRect(0, 0, 36, 33)},
        {5, 6, 6, 7, QRect(5, 6, 1, 1)},
        {5, 6, 5, 9, QRect()}, // no width
        {5, 6, 9, 2, QRect()}, // upside down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        // canvasRect(l, t, r, b) becomes QRect(l, t, r − l, b − t), so (5, 6, 6, 7) covers one
        // pixel, while r == l or b < t gives an empty rectangle.
        EXPECT_EQ(port::canvasRect(c.l, c.t, c.r, c.b), c.want);
        QImage image = white(50, 50);
        port::canvasFill(image, c.l, c.t, c.r, c.b, Qt::black);
        // The fill must blacken exactly the rectangle's area, so an empty rectangle blackens
        // nothing.
        EXPECT_EQ(countBlack(image), c.want.width() * c.want.height());
    }
    // Clipped to the picture.
    QImage image = white(10, 10);
    // Clipped to 0..2 on both axes, the fill covers 3 × 3 = 9 pixels.
    port::canvasFill(image, -5, -5, 3, 3, Qt::black);
    EXPECT_EQ(countBlack(image), 9);
}

TEST(Canvas, LinesOfWidthThreeCoverOnePixelEitherSideAndBothEnds)
{
    QImage image = white(40, 40);
    port::canvasLine(image, 10, 20, 30, 20, 3, Qt::black);
    // The points 10 to 30 are 21 pixels, and one extra at each end makes 23 (x 9 to 31); the width
    // of 3 covers y 19 to 21, giving 69.
    EXPECT_EQ(countBlack(image), 23 * 3);
    for (auto [x, y, black] : {std::tuple{9, 19, true}, {31, 21, true}, {8, 20, false}, {32, 20, false},
                               {20, 18, false}, {20, 22, false}})
        EXPECT_EQ(port::canvasPixel(image, x, y) == port::kCanvasBlack, black) << x << "," << y;

    QImage vertical = white(40, 40);
    // Drawn from bottom to top, the line covers the same 23 × 3 footprint, with corners (4, 9) and
    // (6, 31).
    port::canvasLine(vertical, 5, 30, 5, 10, 3, Qt::black); // drawn upward
    EXPECT_EQ(countBlack(vertical), 3 * 23);
    EXPECT_EQ(port::canvasPixel(vertical, 4, 9), port::kCanvasBlack);
    EXPECT_EQ(port::canvasPixel(vertical, 6, 31), port::kCanvasBlack);
}

TEST(Canvas, ReadsOutsideThePictureAreWall)
{
    QImage image = white(4, 3);
    image.setPixel(1, 1, qRgb(0, 140, 70));
    EXPECT_EQ(port::canvasPixel(image, 0, 0), port::kCanvasWhite);
    // Colours come back as 0xRRGGBB with no alpha, so qRgb(0, 140, 70) reads as 0x008C46.
    EXPECT_EQ(port::canvasPixel(image, 1, 1), 0x008C46u);
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {100000, 5}})
        EXPECT_EQ(port::canvasPixel(image, x, y), port::kCanvasBlack) << x << "," << y;
    QImage none;
    EXPECT_EQ(port::canvasPixel(none, 0, 0), port::kCanvasBlack);
}

TEST(Canvas, DrawingBlendsByAlphaAndAnswersTheAreaTouched)
{
    QImage image = white(20, 20);
    QImage spot(4, 4, QImage::Format_ARGB32);
    spot.fill(Qt::transparent);
    spot.setPixel(1, 1, qRgba(255, 0, 0, 255));
    // A 4 × 4 image drawn at (18, 2) on a 20-wide picture keeps only x 18 and 19, so the area
    // touched is QRect(18, 2, 2, 4). An image placed fully outside the picture, or a null image,
    // touches nothing.
    EXPECT_EQ(port::canvasDraw(image, 18, 2, spot), QRect(18, 2, 2, 4));
    EXPECT_EQ(port::canvasDraw(image, 30, 2, spot), QRect());
    EXPECT_EQ(port::canvasDraw(image, 0, 0, QImage()), QRect());
    // Picture pixel (19, 3) is the image's opaque red pixel (1, 1).
    EXPECT_EQ(port::canvasPixel(image, 19, 3), 0xFF0000u);
    EXPECT_EQ(port::canvasPixel(image, 18, 2), port::kCanvasWhite); // transparent: background kept
}

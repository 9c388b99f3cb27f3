/*
 * Checks SVG rendering into QImage: the drawing is stretched to the requested size, bad input
 * gives a null image, and pictures are looked up by name in a Pictures folder under the working
 * directory.
 */
#include "port/Pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Left half red, right half blue, on a 20 by 10 canvas.
const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
  <rect x="0" y="0" width="10" height="10" fill="#ff0000"/>
  <rect x="10" y="0" width="10" height="10" fill="#0000ff"/>
</svg>)";

// The 20 by 10 drawing is stretched to 80 by 20 without keeping its shape. x = 5 falls in the red
// left half (0 to 39) and x = 75 in the blue right half (40 to 79).
TEST(Pictures, SvgIsRenderedStretchedToTheAskedSize)
{
    const QImage image = port::renderSvg(kSvg, QSize(80, 20));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(80, 20));
    EXPECT_EQ(image.pixelColor(5, 10), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(75, 10), QColor(0, 0, 255));
    EXPECT_TRUE(image.hasAlphaChannel());
}

// Unparsable data, a zero width and a missing file each give a null image rather than an error.
TEST(Pictures, BadInputGivesANullImage)
{
    EXPECT_TRUE(port::renderSvg("not an svg", QSize(10, 10)).isNull());
    EXPECT_TRUE(port::renderSvg(kSvg, QSize(0, 10)).isNull());
    EXPECT_TRUE(port::renderSvgFile("/no/such/picture.svg", QSize(10, 10)).isNull());
}

// loadPicture takes a bare file name and reads it from "Pictures" under the current directory. The
// directory is switched to a temporary one and restored at the end.
TEST(Pictures, PicturesAreLoadedFromThePicturesFolderOfTheWorkingDirectory)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QDir().mkdir("Pictures"));
    QFile f("Pictures/halves.svg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kSvg);
    f.close();
    const QImage image = port::loadPicture("halves.svg", QSize(20, 10));
    // Pixel (15, 5) of a 20 by 10 render lies in the right half, so it is blue.
    EXPECT_EQ(image.pixelColor(15, 5), QColor(0, 0, 255));
    EXPECT_TRUE(port::loadPicture("missing.svg", QSize(20, 10)).isNull());
    QDir::setCurrent(old);
}

} // namespace

#pragma once
// Pictures drawn by the project: SVG files rendered with Qt SVG into images of the size a window asks for.
// The build copies resources/Pictures/ into the runnable folder as Pictures/.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace port {

// Renders SVG data into a transparent ARGB image of the given size (the picture is stretched to fill it).
// A null image for invalid data or an empty size.
QImage renderSvg(const QByteArray& svg, const QSize& size);
// The same for a file (or a Qt resource path ":/..."); a null image when it cannot be read.
QImage renderSvgFile(const QString& path, const QSize& size);

// The folder of the project's pictures: "Pictures" in the working directory when it exists, else beside
// the executable.
QString picturesFolder();
// Loads "<picturesFolder>/<name>" (name with its ".svg") at the given size; a null image when missing.
QImage loadPicture(const QString& name, const QSize& size);

} // namespace port

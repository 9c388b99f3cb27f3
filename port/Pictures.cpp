/*
 * Turns SVG pictures into images: loadPicture resolves a name against picturesFolder,
 * renderSvgFile reads the file's bytes, and renderSvg draws them antialiased onto a transparent
 * premultiplied ARGB image of the requested size.
 */
#include "port/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace port {

QImage renderSvg(const QByteArray& svg, const QSize& size)
{
    if (size.isEmpty())
        return QImage();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill gives the transparent background around
    // the drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    return image;
}

QImage renderSvgFile(const QString& path, const QSize& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return renderSvg(file.readAll(), size);
}

QString picturesFolder()
{
    const QString here = QDir::current().filePath(QStringLiteral("Pictures"));
    // Without a QCoreApplication the executable's folder cannot be asked for, so the
    // working-directory path is answered even when it does not exist.
    if (QDir(here).exists() || !QCoreApplication::instance())
        return here;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Pictures"));
}

QImage loadPicture(const QString& name, const QSize& size)
{
    return renderSvgFile(QDir(picturesFolder()).filePath(name), size);
}

} // namespace port

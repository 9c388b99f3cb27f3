/*
 * Builds a plain coloured panel and a label in the Carlito font, each named for lookup and placed
 * at fixed geometry.
 */
#include "training/forms/FormParts.h"

#include <QLabel>
#include <QWidget>

namespace formparts {

QWidget* panel(QWidget* parent, const char* name, const QRect& geometry, const QColor& colour)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    // A plain QWidget paints its palette's Window colour only when auto-fill is on.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry, int pixelSize,
              bool bold, Qt::Alignment align)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    // The font is built from the family name, not taken from the parent, so the label looks the
    // same on any panel.
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setAlignment(align);
    return l;
}

} // namespace formparts

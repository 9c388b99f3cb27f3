#pragma once
// Small builders of the controls that the training windows lay out by hand: a coloured panel and a
// label in the program's font, each with its object name (the key of its caption in the language file).
#include <QColor>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace formparts {

QWidget* panel(QWidget* parent, const char* name, const QRect& geometry, const QColor& colour);
QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry, int pixelSize = 20,
              bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace formparts

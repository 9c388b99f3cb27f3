#pragma once
// Whether every label of a window shows its whole text: the names of the labels whose text (in the label's
// own font) is wider than the label, or, for a word-wrapped label, whose lines need more height than it
// has. Labels of the window's own child windows (a countdown, a settings window) are theirs to check. For
// the window tests.
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace testsupport {

inline QStringList clippedLabels(const QWidget& window)
{
    QStringList clipped;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (label->window() != &window || text.isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        const bool clippedText = label->wordWrap()
            ? metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | int(label->alignment()), text)
                      .height() > room.height()
            : metrics.horizontalAdvance(text) > room.width();
        if (clippedText)
            clipped << label->objectName() + QStringLiteral(": \"") + text + QLatin1Char('"');
    }
    return clipped;
}

} // namespace testsupport

#pragma once
// The shell windows' font: Calibri, with Carlito (metric-compatible) standing in where Calibri is missing.
#include <QFont>

inline QFont ShellFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Calibri"));
    font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

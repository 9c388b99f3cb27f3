#pragma once
// The program's one font, for every window: Calibri, with Carlito (metric-compatible) standing in where
// Calibri is missing.
#include <QFont>
#include <QStringList>

inline QFont ProgramFont()
{
    QFont font(QStringLiteral("Calibri"));
    font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito")});
    return font;
}

inline QFont ShellFont(int pixelSize, bool bold = false)
{
    QFont font = ProgramFont();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

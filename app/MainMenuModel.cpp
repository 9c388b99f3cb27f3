/*
 * Pure helpers of the main menu: a four-touch exit gesture kept as a small state machine, a font
 * size shrunk to fit the longest button caption, and a logo path built only from a plain file
 * name.
 */
#include "app/MainMenuModel.h"

#include <QDir>

#include <algorithm>
#include <cmath>

bool ExitGesture::Apply(Touch touch)
{
    // m_state counts the corners touched in order so far; S1 sets it to 1 even in the middle of a
    // sequence.
    switch (touch) {
    case Touch::S1:
        m_state = 1;
        return false;
    case Touch::S2:
        m_state = m_state == 1 ? 2 : 0;
        return false;
    case Touch::S3:
        m_state = m_state == 2 ? 3 : 0;
        return false;
    case Touch::S4:
        if (m_state == 3)
            return true;
        m_state = 0;
        return false;
    case Touch::GameButton:
        m_state = 0;
        return false;
    }
    return false;
}

int LongestCaptionLength(const QStringList& captions)
{
    int longest = 0;
    for (const QString& caption : captions)
        longest = std::max(longest, static_cast<int>(caption.length()));
    return longest;
}

int FittedButtonFontSize(int size, int longest)
{
    if (longest <= 6)
        return size;
    // For example, size 24 and longest 12 gives 24 - 60/11 = 18.55, truncated to 18.
    return static_cast<int>(std::trunc(size - (longest - 6) * 10.0 / 11.0));
}

QString LogoFilePath(const QString& logosFolder, const QString& logoName)
{
    if (logoName.isEmpty() || logoName == QLatin1String(".") || logoName == QLatin1String(".."))
        return {};
    // A colon would let a drive letter in, and a zero character would cut the name short.
    if (logoName.contains(QLatin1Char('/')) || logoName.contains(QLatin1Char('\\')) || logoName.contains(QLatin1Char(':'))
        || logoName.contains(QChar(0)))
        return {};
    return QDir(logosFolder).filePath(logoName);
}

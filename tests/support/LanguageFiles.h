#pragma once
// Language files for the tests of missing texts: the project's English file with one window's block cut out.
#include <QByteArray>
#include <QFile>

namespace testsupport {

inline QByteArray englishLanguageFile()
{
    QFile file(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file without the block of `window` (from its <Control Name="..."> line to its </Control>).
inline QByteArray withoutBlock(QByteArray file, const char* window)
{
    const qsizetype start = file.indexOf(QByteArray("<Control Name=\"") + window + '"');
    if (start < 0)
        return file;
    const QByteArray close = "</Control>";
    const qsizetype end = file.indexOf(close, start);
    return file.remove(start, end < 0 ? file.size() - start : end + close.size() - start);
}

} // namespace testsupport

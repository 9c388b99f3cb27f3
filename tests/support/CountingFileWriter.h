#pragma once
// A stand-in for the file system under an INI file: counts the replacements of the file and lets them
// through, or refuses each while `refuse` is set (a folder that cannot be written, a full disk), as the
// real writer fails: with an IniError and the file left as it was.
#include "port/IniFile.h"

#include <QByteArray>
#include <QString>

namespace testsupport {

class CountingFileWriter final : public port::FileWriter {
public:
    void write(const QString& path, const QByteArray& content) override
    {
        ++writes;
        if (refuse)
            throw port::IniError("cannot write " + path.toStdString() + ": refused");
        port::safeFileWriter().write(path, content);
    }
    int writes = 0;
    bool refuse = false;
};

} // namespace testsupport

#pragma once
// Reader of "Settings.ini" (beside the executable) into the settings record, and of the mode-1 database
// key file "db.key" beside it (32 hexadecimal digits; never logged or shown; without it mode 1 is
// unavailable).
#include "services/CQelSettings.h"

#include <QString>

#include <memory>

namespace port {
class FileWriter;
class IniFile;
class MessageSink;
} // namespace port

class CQelSettingsCtrl {
public:
    static constexpr const char* kKeyFileName = "db.key";

    // What the file and its folder are, and how failures are written and reported.
    struct Options {
        QString folder;                        // empty: the folder of the executable
        port::FileWriter* writer = nullptr;    // nullptr: write beside the file, then rename
        port::MessageSink* messages = nullptr; // nullptr: the process-wide message sink
    };

    enum class KeyFileState { Loaded, Missing, Malformed, Unreadable };

    // Keeps both and reads the file (and the key file) into the record.
    CQelSettingsCtrl(const QString& fileName, CQelSettings* settings);
    CQelSettingsCtrl(const QString& fileName, CQelSettings* settings, const Options& options);
    virtual ~CQelSettingsCtrl();
    CQelSettingsCtrl(const CQelSettingsCtrl&) = delete;
    CQelSettingsCtrl& operator=(const CQelSettingsCtrl&) = delete;

    CQelSettings* GetSettings() const { return m_settings; }
    const QString& GetFileName() const { return m_fileName; }
    QString GetFilePath() const;    // folder + file name
    QString GetKeyFilePath() const; // folder + "db.key"

    KeyFileState GetKeyFileState() const { return m_keyState; }
    // One line on the mode-1 key for whoever must say why mode 1 is unavailable; never holds key bytes.
    QString DescribeKeyFile() const;

    // The folder of the running executable (QCoreApplication::applicationDirPath).
    static QString ExecutableFolder();

protected:
    std::unique_ptr<port::IniFile> OpenIni() const;
    // Message box with the string-table text, the application title and the error icon.
    void ReportError(int stringId) const;
    port::MessageSink* Messages() const { return m_options.messages; }

    CQelSettings* m_settings;

private:
    void Read();
    void ReadKeyFile();

    QString m_fileName;
    Options m_options;
    KeyFileState m_keyState = KeyFileState::Missing;
};

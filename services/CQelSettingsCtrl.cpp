/*
 * Loads the settings record at construction: first the values from the INI file in the chosen
 * folder, then the mode-1 key from the key file beside it. Read asks for each entry with a
 * default, so a missing entry leaves that default in the record. Any exception stops the remaining
 * reads and shows a string-table error box. ReadKeyFile parses hexadecimal digits in fixed stack
 * buffers, hands the bytes to the record and wipes its own buffers. It also records a
 * KeyFileState, which DescribeKeyFile turns into a warning line.
 */
#include "services/CQelSettingsCtrl.h"

#include "port/IniFile.h"
#include "port/MessageBox.h"
#include "port/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <array>
#include <exception>

CQelSettingsCtrl::CQelSettingsCtrl(const QString& fileName, CQelSettings* settings)
    : CQelSettingsCtrl(fileName, settings, Options{})
{
}

CQelSettingsCtrl::CQelSettingsCtrl(const QString& fileName, CQelSettings* settings, const Options& options)
    : m_settings(settings), m_fileName(fileName), m_options(options)
{
    // The folder must be settled before Read, because GetFilePath and GetKeyFilePath join it with
    // the file names.
    if (m_options.folder.isEmpty())
        m_options.folder = ExecutableFolder();
    Read();
    ReadKeyFile();
}

CQelSettingsCtrl::~CQelSettingsCtrl() { m_settings = nullptr; }

QString CQelSettingsCtrl::ExecutableFolder()
{
    // applicationDirPath needs a QCoreApplication; without one, the current directory is used
    // instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString CQelSettingsCtrl::GetFilePath() const { return QDir(m_options.folder).filePath(m_fileName); }

QString CQelSettingsCtrl::GetKeyFilePath() const { return QDir(m_options.folder).filePath(QString::fromLatin1(kKeyFileName)); }

std::unique_ptr<port::IniFile> CQelSettingsCtrl::OpenIni() const
{
    return std::make_unique<port::IniFile>(GetFilePath(), m_options.writer);
}

void CQelSettingsCtrl::ReportError(int stringId) const { port::showErrorBox(port::LoadStr(stringId), m_options.messages); }

void CQelSettingsCtrl::Read()
{
    CQelSettings& s = *m_settings;
    try {
        const auto ini = OpenIni();
        // Each read passes the same default as the record's member initializer, so an absent entry
        // leaves the value a fresh record has.
        s.SetDatabasePath(ini->readString("Database", "Optional Path", QString::fromLatin1(CQelSettings::kDefaultDatabasePath)));
        s.SetSounds(ini->readBool("Settings", "Sounds", false));
        s.SetUnits(ini->readBool("Settings", "Units", true));
        s.SetCardReader(ini->readBool("Settings", "Card Reader", true));
        ini->readInteger("Settings", "Graphics", 0); // read and ignored: the level is always 0
        s.SetGraphics(0);
        s.SetLanguage(ini->readString("Settings", "Language", QStringLiteral("English.xml")));
        s.SetLogo(ini->readString("Settings", "Logo", QString()));
        s.SetDatabaseConnection(ini->readBool("Database", "Database Connection", false));
        // An out-of-range mode is stored as 0 here, whereas SetEncryption alone would keep the
        // previous mode; for example, 5 becomes 0.
        const int encryption = ini->readInteger("Database", "Encryption", 0);
        s.SetEncryption(encryption < 0 || encryption > 2 ? 0 : encryption);

        s.SetChaseStatistics(ini->readInteger("Chase", "Counter", 0), ini->readInteger("Chase", "Average", 0));
        {
            const int count = ini->readInteger("Maze", "Counter", 0);
            const int bestSmall = ini->readInteger("Maze", "BestSmall", 0);
            const int bestBig = ini->readInteger("Maze", "BestBig", 0);
            const int donuts = ini->readInteger("Maze", "BestDonuts", 0);
            s.SetMazeStatistics(count, bestSmall, bestBig, donuts);
        }
        {
            const int count = ini->readInteger("Tennis", "Counter", 0);
            const int best = ini->readInteger("Tennis", "Best", 0);
            const int smash = ini->readInteger("Tennis", "Smash", 0);
            s.SetTennisStatistics(count, best, smash);
        }
        {
            const int count = ini->readInteger("Static", "Counter", 0);
            const int sum = ini->readInteger("Static", "Average", 0);
            const int checkpoints = ini->readInteger("Static", "Checkpoints", 0);
            s.SetStaticStatistics(count, sum, checkpoints);
        }
        {
            const int count = ini->readInteger("Stepper", "Counter", 0);
            const int best = ini->readInteger("Stepper", "Best", 0);
            const int stars = ini->readInteger("Stepper", "Stars", 0);
            s.SetStepperStatistics(count, best, stars);
        }
    } catch (const std::exception&) {
        ReportError(port::IDS_INI_READ_FAILED);
    }
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

void CQelSettingsCtrl::ReadKeyFile()
{
    // The key is cleared first, so every failure path below leaves the record without a key.
    m_settings->ClearDatabaseKey();
    const QString path = GetKeyFilePath();
    if (!QFileInfo::exists(path)) {
        m_keyState = KeyFileState::Missing;
        return;
    }
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        m_keyState = KeyFileState::Unreadable;
        qWarning("%s", qPrintable(DescribeKeyFile()));
        return;
    }
    // Raw buffers only (no implicitly shared copies), wiped before they go out of scope.
    std::array<char, 128> text{};
    std::array<unsigned char, CQelSettings::kKeyLength> key{};
    const qint64 n = file.read(text.data(), qint64(text.size()));
    file.close();

    // The size must be 1 to 127 bytes: an empty file fails, and so does one that fills the whole
    // 128-byte buffer, since it may hold more.
    bool ok = n > 0 && n < qint64(text.size());
    int digits = 0;
    for (qint64 i = 0; ok && i < n; ++i) {
        const char c = text[size_t(i)];
        if (isSpace(c)) {
            // Whitespace is allowed only before the first digit or after the 32nd; a blank after
            // just two digits, as in "A3 B4…", fails here.
            if (digits != 0 && digits != 2 * CQelSettings::kKeyLength)
                ok = false; // blanks only around the digits
            continue;
        }
        const int d = hexDigit(c);
        if (d < 0 || digits >= 2 * CQelSettings::kKeyLength) {
            ok = false;
            break;
        }
        // Two digits fill one byte, high nibble first: for "A3" the byte at index 0 goes from 0 to
        // 0x0A to 0xA3.
        key[size_t(digits / 2)] = static_cast<unsigned char>((key[size_t(digits / 2)] << 4) | d);
        ++digits;
    }
    // A file with fewer than 32 digits, such as one with 30, ends the loop with ok still true and
    // is refused here.
    ok = ok && digits == 2 * CQelSettings::kKeyLength;
    // The text buffer is wiped on both outcomes before anything else happens.
    OPENSSL_cleanse(text.data(), text.size());
    if (ok) {
        m_settings->SetDatabaseKey(key); // wipes our copy
        m_keyState = KeyFileState::Loaded;
    } else {
        // The partly filled key is wiped here, since SetDatabaseKey is not called to do it.
        OPENSSL_cleanse(key.data(), key.size());
        m_keyState = KeyFileState::Malformed;
        qWarning("%s", qPrintable(DescribeKeyFile()));
    }
}

QString CQelSettingsCtrl::DescribeKeyFile() const
{
    const QString path = QDir::toNativeSeparators(GetKeyFilePath());
    switch (m_keyState) {
    case KeyFileState::Loaded:
        return QStringLiteral("The database key of encryption mode 1 is read from \"%1\".").arg(path);
    case KeyFileState::Missing:
        return QStringLiteral("No database key file \"%1\": encryption mode 1 is unavailable.").arg(path);
    case KeyFileState::Malformed:
        return QStringLiteral("The database key file \"%1\" does not hold 32 hexadecimal digits: encryption mode 1 is unavailable.").arg(path);
    case KeyFileState::Unreadable:
        return QStringLiteral("The database key file \"%1\" cannot be read: encryption mode 1 is unavailable.").arg(path);
    }
    // This line is reached only for a value outside the four enumerators.
    return QString();
}

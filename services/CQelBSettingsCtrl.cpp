#include "services/CQelBSettingsCtrl.h"

#include "port/Cp1252.h"
#include "port/IniFile.h"
#include "port/MessageBox.h"
#include "port/PathMapper.h"
#include "port/StringTable.h"
#include "services/TextCtrl.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>

CQelBSettingsCtrl::CQelBSettingsCtrl(const QString& fileName)
    : CQelSettingsCtrl(fileName, &CQelSettings::GetInstance())
{
}

CQelBSettingsCtrl::CQelBSettingsCtrl(const QString& fileName, const Options& options, CQelSettings* settings)
    : CQelSettingsCtrl(fileName, settings, options)
{
}

// No save here: the application controller saves the general sections at its end, once. A save here as
// well would show a failure twice, and would write the settings after a start that failed (on a language
// file that is not proper, say).
CQelBSettingsCtrl::~CQelBSettingsCtrl() = default;

template <typename Writes>
bool CQelBSettingsCtrl::Save(Writes&& writes)
{
    try {
        // One save reaches the file whole or not at all: a process killed mid-save must not leave, say, a
        // game's count new and its sum old.
        const auto ini = OpenIni();
        ini->update([&](port::IniFile& file) { writes(file, *m_settings); });
        return true;
    } catch (const std::exception&) {
        ReportError(port::IDS_INI_WRITE_FAILED);
        return false;
    }
}

bool CQelBSettingsCtrl::SaveSettings()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeBool("Settings", "Sounds", s.GetSounds());
        ini.writeBool("Settings", "Units", s.GetUnits());
        ini.writeString("Database", "Optional Path", s.GetDatabasePath());
        ini.writeInteger("Settings", "Graphics", s.CheckScreenWidth());
        ini.writeString("Settings", "Language", s.GetLanguage());
        ini.writeString("Settings", "Logo", s.GetLogo());
        ini.writeBool("Settings", "Card Reader", s.GetCardReader());
        ini.writeBool("Database", "Database Connection", s.GetDatabaseConnection());
        ini.writeInteger("Database", "Encryption", s.GetEncryption());
    });
}

namespace {

// One statistics key and the statistic it holds.
struct StatisticKey {
    const char* key;
    int (CQelSettings::*get)() const;
};

void WriteSection(port::IniFile& ini, const CQelSettings& s, const char* section, std::initializer_list<StatisticKey> keys)
{
    for (const StatisticKey& k : keys)
        ini.writeInteger(section, k.key, (s.*k.get)());
}

} // namespace

bool CQelBSettingsCtrl::SaveStatistics()
{
    // Sections and keys in this order make a new file's layout; an existing file keeps its own.
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        WriteSection(ini, s, "Chase",
                     {{"Counter", &CQelSettings::GetChaseCounter}, {"Average", &CQelSettings::GetChaseAverage}});
        WriteSection(ini, s, "Maze",
                     {{"Counter", &CQelSettings::GetMazeCounter}, {"BestDonuts", &CQelSettings::GetMazeDonuts},
                      {"BestSmall", &CQelSettings::GetMazeBestSmall}, {"BestBig", &CQelSettings::GetMazeBestBig}});
        WriteSection(ini, s, "Tennis",
                     {{"Counter", &CQelSettings::GetTennisCounter}, {"Best", &CQelSettings::GetTennisBest},
                      {"Smash", &CQelSettings::GetTennisSmash}});
        WriteSection(ini, s, "Static",
                     {{"Counter", &CQelSettings::GetStaticCounter}, {"Average", &CQelSettings::GetStaticAverage},
                      {"Checkpoints", &CQelSettings::GetStaticCheckpoints}});
        WriteSection(ini, s, "Stepper",
                     {{"Counter", &CQelSettings::GetStepperCounter}, {"Best", &CQelSettings::GetStepperBest},
                      {"Stars", &CQelSettings::GetStepperStars}});
    });
}

// ---- The settings window ----

namespace {

// Key bytes are wiped before their memory goes back.
void wipe(std::string& bytes) { std::fill(bytes.begin(), bytes.end(), '\0'); }

} // namespace

QString CQelBSettingsCtrl::LogoFolder() const
{
    return m_logoFolder.isEmpty() ? ExecutableFolder() + QStringLiteral("/Logos") : m_logoFolder;
}

void CQelBSettingsCtrl::ListLanguageFiles(QStringList& list) const
{
    const QDir folder(port::PathMapper::instance().map(m_languageFolder));
    list = folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

QStringList CQelBSettingsCtrl::CurrentDatabaseFiles() const
{
    QStringList files;
    if (m_dataManager && m_databaseHost) {
        const QString path = m_databaseHost->OpenDatabasePath();
        if (!path.isEmpty())
            files.push_back(path);
    }
    return files;
}

QStringList CQelBSettingsCtrl::SearchDatabases() const
{
    return CurrentDatabaseFiles() + m_search.Run();
}

std::string CQelBSettingsCtrl::CopyKey(const std::string& key)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    std::size_t end = key.size();
    while (begin < end && blank(key[begin]))
        ++begin;
    while (end > begin && blank(key[end - 1]))
        --end;
    return key.substr(begin, end - begin);
}

bool CQelBSettingsCtrl::LoadLanguage(const QString& name)
{
    // kelvo-translations: SettingsForm _LanguageNotLoaded
    // The next start loads the name as the settings file reads it back (8-bit, without outer blanks): that
    // is the file to try now, so that a name the file cannot hold as it is never gets stored.
    const QString stored = port::IniFile::readBack(name);
    try {
        TextCtrl::GetInstance().LoadKeeping(m_languageFolder + QLatin1Char('\\') + stored);
        return true;
    } catch (const TextCtrlError& e) {
        // Storing a file that does not load would end every later start at once: the old one stays.
        const QString why = TextCtrl::GetInstance().SafeGetText(QStringLiteral("SettingsForm"), QStringLiteral("_LanguageNotLoaded"));
        port::showErrorBox(why + QLatin1Char('\n') + name + QStringLiteral(": ") + e.message(), Messages());
        return false;
    }
}

bool CQelBSettingsCtrl::LogoStorable(const QString& name)
{
    // kelvo-translations: SettingsForm _LogoNotStored
    // The main menu loads the logo by the name the settings file reads back (8-bit, without outer blanks or
    // quotes, line breaks as blanks). A name that changes on the way names another file or none, and the
    // logo would be gone at the next start without a word: the old one stays.
    if (port::IniFile::readBack(name) == name)
        return true;
    const QString why = TextCtrl::GetInstance().SafeGetText(QStringLiteral("SettingsForm"), QStringLiteral("_LogoNotStored"));
    port::showErrorBox(why + QLatin1Char('\n') + name, Messages());
    return false;
}

bool CQelBSettingsCtrl::ShowSettings(BeepThread* soundThread)
{
    m_view.reset();
    if (!m_viewFactory)
        return false;
    m_view = m_viewFactory(*this, soundThread);
    if (!m_view)
        return false;
    CQelSettings& s = *m_settings;

    QStringList languages;
    ListLanguageFiles(languages);
    m_view->SetLanguages(languages, s.GetLanguage());
    SettingsChoices shown;
    shown.language = s.GetLanguage();
    shown.logo = s.GetLogo();
    shown.sounds = s.GetSounds();
    shown.metric = s.GetUnits();
    shown.cardReader = s.GetCardReader();
    shown.databaseConnection = s.GetDatabaseConnection();
    m_view->SetChoices(shown);
    const QStringList files = CurrentDatabaseFiles();
    m_view->SetDatabaseFiles(files, files.isEmpty() ? -1 : 0);

    if (m_view->ShowModal() != 1)
        return false;

    const SettingsChoices chosen = m_view->Choices();
    const QString pathBefore = s.GetDatabasePath();
    if (!chosen.language.isEmpty()) {
        const QString name = QFileInfo(chosen.language).fileName();
        if (LoadLanguage(name))
            s.SetLanguage(name);
    }
    if (!chosen.logo.isEmpty()) {
        const QString name = QFileInfo(chosen.logo).fileName();
        if (LogoStorable(name))
            s.SetLogo(name);
    }
    s.SetSounds(chosen.sounds);
    s.SetUnits(chosen.metric);
    s.SetDatabasePath(chosen.databasePath);
    s.SetCardReader(chosen.cardReader);
    s.SetDatabaseConnection(chosen.databaseConnection);
    // The list holds the open file first, if there is one; every entry after it is a found file (without an
    // open file, entry 0 is one too).
    if (chosen.databaseIndex >= static_cast<int>(files.size())) {
        const std::string path8 = port::toCp1252(chosen.databasePath);
        if (port::fromCp1252(path8) == chosen.databasePath) {
            ChangeDatabase(path8);
        } else {
            // The settings file holds 8-bit paths: a found file whose name has a letter outside them could be
            // neither stored nor found again (opening the garbled name would create an empty database).
            port::showPlainMessage(port::LoadStr(port::IDS_DATABASE_LOCATION_FAILED), Messages());
            s.SetDatabasePath(pathBefore);
        }
    }
    SaveSettings();
    m_view->Translate();
    return true;
}

void CQelBSettingsCtrl::StoreMode(int mode)
{
    if (mode != m_settings->GetEncryption()) {
        m_settings->SetEncryption(mode);
        SaveSettings();
    }
}

std::unique_ptr<SettingsDatabaseFile> CQelBSettingsCtrl::ProbeDatabase(const std::string& path, const unsigned char* key,
                                                                       int keyLength)
{
    // An empty path would open a temporary database that "succeeds".
    if (!m_databaseHost || path.empty())
        return nullptr;
    std::unique_ptr<SettingsDatabaseFile> file = m_databaseHost->CreateDatabaseFile();
    if (!file)
        return nullptr;
    file->ClearKey();
    if (keyLength > 0)
        file->SetKey(key, keyLength);
    if (!file->Open(path)) {
        port::showPlainMessage(port::LoadStr(port::IDS_DATABASE_LOCATION_FAILED), Messages());
        return nullptr;
    }

    unsigned char* recordKey = nullptr;
    int recordLength = 0;
    std::string record;
    if (m_settings->GetDatabaseKey(recordKey, recordLength)) {
        record.assign(reinterpret_cast<const char*>(recordKey), static_cast<std::size_t>(recordLength));
        std::fill(recordKey, recordKey + recordLength, 0);
        delete[] recordKey;
    }

    // Only pages that do not read under the key held call for another key; a damaged, locked or vanished
    // file is named with its reason, and the stored mode stays as it was.
    auto unreadable = [&] {
        wipe(record);
        port::showErrorBox(port::fromCp1252(path) + QLatin1Char('\n') + file->UnreadableReason(), Messages());
        return nullptr;
    };
    int mode = 0;
    if (file->CheckReadable()) {
        // A file read with a given key is enciphered: with the record's key (1) or a password's (2).
        if (keyLength > 0)
            mode = std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyLength)) == record ? 1 : 2;
    } else if (!file->UnreadableReason().isEmpty()) {
        return unreadable();
    } else {
        bool readable = false;
        if (!record.empty()) {
            file->Close();
            file->SetKey(reinterpret_cast<const unsigned char*>(record.data()), static_cast<int>(record.size()));
            const bool opened = file->Open(path);
            readable = opened && file->CheckReadable();
            if (opened && !readable && !file->UnreadableReason().isEmpty())
                return unreadable();
        }
        if (readable) {
            mode = 1;
        } else {
            file->Close();
            if (const std::optional<QString> typed = m_databaseHost->AskPassword()) {
                std::string bytes = port::toCp1252(*typed);
                bytes.resize(std::strlen(bytes.c_str())); // up to the first zero
                file->SetKey(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
                wipe(bytes);
            }
            // Not confirmed: the open is tried all the same and fails the same way.
            const bool opened = file->Open(path);
            const bool read = opened && file->CheckReadable();
            if (opened && !read && !file->UnreadableReason().isEmpty())
                return unreadable();
            if (!read) {
                wipe(record);
                port::showErrorBox(port::LoadStr(port::IDS_WRONG_PASSWORD), Messages());
                return nullptr;
            }
            mode = 2;
        }
    }
    wipe(record);
    m_settings->SetDatabasePath(port::fromCp1252(path));
    StoreMode(mode);
    return file;
}

bool CQelBSettingsCtrl::OpenDatabase(const std::string& path, const unsigned char* key, int keyLength)
{
    std::unique_ptr<SettingsDatabaseFile> file = ProbeDatabase(path, key, keyLength);
    return file && m_databaseHost->AdoptDatabase(std::move(file));
}

bool CQelBSettingsCtrl::ChangeDatabase(const std::string& path)
{
    // The previous file is never closed on the way: a switch builds a new data manager over the new file,
    // so nothing the old one cached (persons, groups) is used with the new file.
    const QString previousPath = m_dataManager && m_databaseHost ? m_databaseHost->OpenDatabasePath() : QString();
    const int previousMode = m_settings->GetEncryption();
    std::unique_ptr<SettingsDatabaseFile> file = ProbeDatabase(path, nullptr, 0);
    if (file && m_settings->GetDatabaseConnection() && m_databaseHost->AdoptDatabase(std::move(file)))
        return false; // switched (true would say the previous file stays in use)
    file.reset(); // a probed file not taken is closed and freed

    // Back to the previous file, which stays open; without one there is nothing to return to.
    if (previousPath.isEmpty())
        return false;
    m_settings->SetDatabasePath(previousPath);
    StoreMode(previousMode);
    return true;
}

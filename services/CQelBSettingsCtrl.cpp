#include "services/CQelBSettingsCtrl.h"

#include "port/IniFile.h"
#include "port/StringTable.h"

#include <exception>

CQelBSettingsCtrl::CQelBSettingsCtrl(const QString& fileName)
    : CQelSettingsCtrl(fileName, &CQelSettings::GetInstance())
{
}

CQelBSettingsCtrl::CQelBSettingsCtrl(const QString& fileName, const Options& options, CQelSettings* settings)
    : CQelSettingsCtrl(fileName, settings, options)
{
}

// No save here: the application controller saves the general sections at its end, once. (A save here too
// wrote the file twice and showed a failure twice, and rewrote the settings when the program's start
// failed, for example on a language file that is not proper.)
CQelBSettingsCtrl::~CQelBSettingsCtrl() = default;

template <typename Writes>
bool CQelBSettingsCtrl::Save(Writes&& writes)
{
    try {
        const auto ini = OpenIni();
        writes(*ini, *m_settings);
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

bool CQelBSettingsCtrl::SaveChaseStatistics()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeInteger("Chase", "Counter", s.GetChaseCounter());
        ini.writeInteger("Chase", "Average", s.GetChaseAverage());
    });
}

bool CQelBSettingsCtrl::SaveMazeStatistics()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeInteger("Maze", "Counter", s.GetMazeCounter());
        ini.writeInteger("Maze", "BestDonuts", s.GetMazeDonuts());
        ini.writeInteger("Maze", "BestSmall", s.GetMazeBestSmall());
        ini.writeInteger("Maze", "BestBig", s.GetMazeBestBig());
    });
}

bool CQelBSettingsCtrl::SaveTennisStatistics()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeInteger("Tennis", "Counter", s.GetTennisCounter());
        ini.writeInteger("Tennis", "Best", s.GetTennisBest());
        ini.writeInteger("Tennis", "Smash", s.GetTennisSmash());
    });
}

bool CQelBSettingsCtrl::SaveStaticStatistics()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeInteger("Static", "Counter", s.GetStaticCounter());
        ini.writeInteger("Static", "Average", s.GetStaticAverage());
        ini.writeInteger("Static", "Checkpoints", s.GetStaticCheckpoints());
    });
}

bool CQelBSettingsCtrl::SaveStepperStatistics()
{
    return Save([](port::IniFile& ini, const CQelSettings& s) {
        ini.writeInteger("Stepper", "Counter", s.GetStepperCounter());
        ini.writeInteger("Stepper", "Best", s.GetStepperBest());
        ini.writeInteger("Stepper", "Stars", s.GetStepperStars());
    });
}

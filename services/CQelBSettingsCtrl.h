#pragma once
// Writer of "Settings.ini": the general sections on request (the application controller at its end, the
// settings window), the five statistics sections when a game controller ends. Each save opens its own INI file object; a failing section shows
// "Failed to write to ini-file." once and keeps the keys written before the failure.
#include "services/CQelSettingsCtrl.h"

class CQelBDataManager;

class CQelBSettingsCtrl : public CQelSettingsCtrl {
public:
    // The process-wide record, the file beside the executable.
    explicit CQelBSettingsCtrl(const QString& fileName);
    CQelBSettingsCtrl(const QString& fileName, const Options& options, CQelSettings* settings = &CQelSettings::GetInstance());
    // Writes nothing: whoever ends the program saves (the application controller).
    ~CQelBSettingsCtrl() override;

    // Each answers false after a failure (the message has been shown).
    bool SaveSettings();
    bool SaveChaseStatistics();
    bool SaveMazeStatistics();
    bool SaveTennisStatistics();
    bool SaveStaticStatistics();
    bool SaveStepperStatistics();

    void SetDataManager(CQelBDataManager* dataManager) { m_dataManager = dataManager; }
    CQelBDataManager* GetDataManager() const { return m_dataManager; }

private:
    template <typename Writes>
    bool Save(Writes&& writes);

    CQelBDataManager* m_dataManager = nullptr; // borrowed
};

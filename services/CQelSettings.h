#pragma once
// The process-wide settings record: the user's settings and the per-game statistics.
// CQelSettingsCtrl reads "Settings.ini" into it; CQelBSettingsCtrl writes it back.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CQelSettings {
public:
    static constexpr const char* kDefaultDatabasePath = "c:\\Program Files\\Common Files\\QelDB30\\qel.s3db";
    static constexpr int kKeyLength = 16;

    static CQelSettings& GetInstance();

    CQelSettings();
    ~CQelSettings();
    CQelSettings(const CQelSettings&) = delete;
    CQelSettings& operator=(const CQelSettings&) = delete;

    bool GetSounds() const { return m_sounds; }
    void SetSounds(bool on) { m_sounds = on; }
    bool GetUnits() const { return m_units; }
    void SetUnits(bool metric) { m_units = metric; }
    const QString& GetDatabasePath() const { return m_databasePath; }
    void SetDatabasePath(const QString& path) { m_databasePath = path; }
    void SetGraphics(int level) { m_graphics = level; }
    // The graphics level every screen asks for: always 0 in this system.
    int CheckScreenWidth() const { return 0; }
    bool GetDatabaseConnection() const { return m_databaseConnection; }
    void SetDatabaseConnection(bool on) { m_databaseConnection = on; }
    bool GetCardReader() const { return m_cardReader; }
    void SetCardReader(bool on) { m_cardReader = on; }
    const QString& GetLanguage() const { return m_language; }
    void SetLanguage(const QString& file) { m_language = file; }
    const QString& GetLogo() const { return m_logo; }
    void SetLogo(const QString& file) { m_logo = file; }
    int GetEncryption() const { return m_encryption; }
    // Refuses a mode outside 0..2 (keeps the stored one and answers 0); otherwise stores and answers it.
    int SetEncryption(int mode);

    // The mode-1 database key: a fresh heap copy of the 16 bytes (delete[] by the caller) and length 16.
    // Answers false, with a null buffer and length 0, when no key is configured.
    bool GetDatabaseKey(unsigned char*& key, int& length) const;
    bool HasDatabaseKey() const { return m_key.has_value(); }
    // Installs the configured key (the settings controller reads it from the key file); wipes the argument.
    void SetDatabaseKey(std::array<unsigned char, kKeyLength>& key);
    void ClearDatabaseKey();

    void SetChaseStatistics(int count, int sum) { m_chaseCount = count; m_chaseSum = sum; }
    void SetMazeStatistics(int count, int bestSmall, int bestBig, int donuts)
    {
        m_mazeCount = count; m_mazeBestSmall = bestSmall; m_mazeBestBig = bestBig; m_mazeDonuts = donuts;
    }
    void SetTennisStatistics(int count, int best, int smashed) { m_tennisCount = count; m_tennisBest = best; m_tennisSmash = smashed; }
    void SetStepperStatistics(int count, int best, int stars) { m_stepperCount = count; m_stepperBest = best; m_stepperStars = stars; }
    void SetStaticStatistics(int count, int sum, int checkpoints) { m_staticCount = count; m_staticSum = sum; m_staticCheckpoints = checkpoints; }

    int GetChaseCounter() const { return m_chaseCount; }
    int GetChaseAverage() const { return m_chaseSum; }
    int GetMazeCounter() const { return m_mazeCount; }
    int GetMazeBestSmall() const { return m_mazeBestSmall; }
    int GetMazeBestBig() const { return m_mazeBestBig; }
    int GetMazeDonuts() const { return m_mazeDonuts; }
    int GetTennisCounter() const { return m_tennisCount; }
    int GetTennisBest() const { return m_tennisBest; }
    int GetTennisSmash() const { return m_tennisSmash; }
    int GetStepperCounter() const { return m_stepperCount; }
    int GetStepperBest() const { return m_stepperBest; }
    int GetStepperStars() const { return m_stepperStars; }
    int GetStaticCounter() const { return m_staticCount; }
    int GetStaticAverage() const { return m_staticSum; }
    int GetStaticCheckpoints() const { return m_staticCheckpoints; }

    // Back to the values of a new record (tests; the program reads the file once at start-up).
    void ResetToDefaults();

private:
    bool m_sounds = false;
    bool m_units = true;
    QString m_databasePath = QString::fromLatin1(kDefaultDatabasePath);
    int m_graphics = 0;
    bool m_databaseConnection = false;
    bool m_cardReader = true;
    QString m_language = QStringLiteral("English.xml");
    QString m_logo;
    int m_encryption = 0;
    std::optional<std::array<unsigned char, kKeyLength>> m_key;

    int m_chaseCount = 0, m_chaseSum = 0;
    int m_mazeCount = 0, m_mazeBestSmall = 0, m_mazeBestBig = 0, m_mazeDonuts = 0;
    int m_tennisCount = 0, m_tennisBest = 0, m_tennisSmash = 0;
    int m_stepperCount = 0, m_stepperBest = 0, m_stepperStars = 0;
    int m_staticCount = 0, m_staticSum = 0, m_staticCheckpoints = 0;
};

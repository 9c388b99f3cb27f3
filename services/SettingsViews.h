#pragma once
// What the settings controller knows of the settings window and of the data store. The window
// (app/forms/TSettingsForm) implements the view; the application controller implements the database host
// over the data store (the database object and the data manager live in layers above this one). No widgets.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

// The choices the window shows and the operator changes.
struct SettingsChoices {
    QString language;        // the selected language file's name; empty: none selected
    QString logo;            // the selected logo file's name; empty: none selected
    bool sounds = false;
    bool metric = true;
    bool cardReader = true;
    bool databaseConnection = false;
    QString databasePath;    // the text of the database list
    int databaseIndex = -1;  // its selected entry; -1 none
};

class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual void SetLanguages(const QStringList& files, const QString& selected) = 0;
    virtual void SetChoices(const SettingsChoices& choices) = 0;
    // Replaces the database list's entries and selects one (-1: none).
    virtual void SetDatabaseFiles(const QStringList& files, int selected) = 0;
    // Shows the window modally: 1 saved, 2 closed.
    virtual int ShowModal() = 0;
    virtual SettingsChoices Choices() const = 0;
    // Captions again from the translation store.
    virtual void Translate() = 0;
};

// A bare database object of the data store: the connection "Qel Database v.3.0" without a data manager.
class SettingsDatabaseFile {
public:
    virtual ~SettingsDatabaseFile() = default;
    // The path is a Windows string of the settings file (8-bit text).
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual void ClearKey() = 0;
    virtual void SetKey(const unsigned char* key, int length) = 0;
    virtual bool CheckReadable() = 0;
    // Why the last CheckReadable failed: empty when the pages did not read as a database under the key held
    // (a wrong key, or none: another key may read them); otherwise the reason to show with the file's name
    // (damaged, locked by another program, gone), which no key mends.
    virtual QString UnreadableReason() = 0;
};

// The application's database as the settings controller switches it.
class SettingsDatabaseHost {
public:
    virtual ~SettingsDatabaseHost() = default;
    virtual std::unique_ptr<SettingsDatabaseFile> CreateDatabaseFile() = 0;
    // The Windows path string of the data manager's open file; empty without a data manager.
    virtual QString OpenDatabasePath() = 0;
    // Builds a new data manager over an open, readable file and only then frees the old one with all it
    // cached (groups, persons, the card's person). False, with the old one kept, when building fails.
    virtual bool AdoptDatabase(std::unique_ptr<SettingsDatabaseFile> file) = 0;
    // The password prompt, modal; empty when it was not confirmed.
    virtual std::optional<QString> AskPassword() = 0;
};

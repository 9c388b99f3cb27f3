#pragma once
// Writer of "Settings.ini": the general sections on request (the application controller at its end, the
// settings window), the five statistics sections when a game ends with a result and when a game
// controller ends. Each save opens its own INI file object and reaches the file in one replacement, whole
// or not at all; a failing save shows "Failed to write to ini-file." once and writes none of its keys. A
// save that changes no line of the file writes nothing, so it cannot fail either.
// Also the settings window's controller: fills the window, stores what the operator saved, loads the
// chosen language and switches the database file (probing its encryption as the start-up does), and the
// search for database files on the network shares. The window and the data store are reached through
// services/SettingsViews.h.
#include "services/CQelSettingsCtrl.h"
#include "services/DatabaseSearch.h"
#include "services/SettingsViews.h"

#include <functional>
#include <memory>
#include <string>

class BeepThread;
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
    // The five statistics sections (Chase, Maze, Tennis, Static, Stepper) in one save.
    bool SaveStatistics();

    void SetDataManager(CQelBDataManager* dataManager) { m_dataManager = dataManager; }
    CQelBDataManager* GetDataManager() const { return m_dataManager; }

    // The settings window.
    using ViewFactory = std::function<std::unique_ptr<SettingsView>(CQelBSettingsCtrl& ctrl, BeepThread* soundThread)>;
    void SetViewFactory(ViewFactory factory) { m_viewFactory = std::move(factory); }
    void SetDatabaseHost(SettingsDatabaseHost* host) { m_databaseHost = host; }
    // The language files' folder as a path string of the settings ("Languages"), and the logos' folder.
    void SetLanguageFolder(const QString& folder) { m_languageFolder = folder; }
    const QString& LanguageFolder() const { return m_languageFolder; }
    void SetLogoFolder(const QString& folder) { m_logoFolder = folder; }
    QString LogoFolder() const;
    void SetDatabaseSearch(DatabaseSearch search) { m_search = std::move(search); }
    const DatabaseSearch& GetDatabaseSearch() const { return m_search; }

    // Opens the settings window modally (the previous opening's window is freed first). True when the
    // operator saved: the choices are stored and written, the language loaded (a language file that
    // does not load is not stored: the old language stays and a message says why; so does a logo whose
    // name the settings file cannot hold as it is) and another chosen database file switched to.
    bool ShowSettings(BeepThread* soundThread);
    SettingsView* GetView() const { return m_view.get(); }

    // Probes a database file (a Windows path string) on a bare database object: without a key, then with
    // the record's key (mode 1), then with a typed password (mode 2); stores the path and the mode found
    // and hands the open file to the database host. "" is refused.
    bool OpenDatabase(const std::string& path, const unsigned char* key, int keyLength);
    // Switches to another database file. Answers false when the switch happened (the data manager is then
    // a new one over the new file); true when the previous file stays in use (the new one failed or no
    // database is wanted); false too when there is no previous file to stay with.
    bool ChangeDatabase(const std::string& path);
    // The key text without leading and trailing blanks and control characters.
    static std::string CopyKey(const std::string& key);

    // The language files ("*.xml" in the language folder), sorted.
    void ListLanguageFiles(QStringList& list) const;
    // The database list before a search: the open file's path, if any.
    QStringList CurrentDatabaseFiles() const;
    // The open file's path, then every database file on the network shares (see DatabaseSearch).
    QStringList SearchDatabases() const;
    QStringList EnumNetworkHosts() const { return m_search.EnumNetworkHosts(); }
    QStringList EnumHostShares(const QString& host) const { return m_search.EnumHostShares(host); }
    QStringList SearchFolder(const QString& folder) const { return m_search.SearchFolder(folder); }
    QStringList SearchSubfolders(const QString& folder) const { return m_search.SearchSubfolders(folder); }

private:
    template <typename Writes>
    bool Save(Writes&& writes);
    std::unique_ptr<SettingsDatabaseFile> ProbeDatabase(const std::string& path, const unsigned char* key, int keyLength);
    bool LoadLanguage(const QString& name);
    // Whether the settings file reads the logo's name back unchanged; a message says why not.
    bool LogoStorable(const QString& name);
    void StoreMode(int mode);

    CQelBDataManager* m_dataManager = nullptr; // borrowed
    SettingsDatabaseHost* m_databaseHost = nullptr; // borrowed
    ViewFactory m_viewFactory;
    std::unique_ptr<SettingsView> m_view; // the window of the last opening
    QString m_languageFolder = QStringLiteral("Languages");
    QString m_logoFolder;
    DatabaseSearch m_search;
};

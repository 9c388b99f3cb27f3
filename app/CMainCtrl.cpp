#include "app/CMainCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "data/CQelBDataManager.h"
#include "data/CQelPerson.h"
#include "data/CaQelDatabase.h"
#include "port/Clock.h"
#include "port/Cp1252.h"
#include "port/MessageBox.h"
#include "port/PathMapper.h"
#include "port/StringTable.h"
#include "services/BeepThread.h"
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "data/CQelTraining.h"

#include <QDir>

#include <cstring>
#include <exception>

namespace {

// The string-table ids of the card texts: errors 0..7, then states 0..16.
constexpr int kCardStatusTextIds[25] = {10081, 10082, 10083, 10084, 10085, 10086, 10087, 10088, 10089,
                                        10095, 10090, 10092, 10093, 10094, 10091, 10096, 10097, 10098,
                                        10099, 10100, 10101, 10102, 10103, 10104, 10105};

// Restores the card thread on every way out of a launcher: resumes it exactly when it was paused.
class CardPause {
public:
    CardPause(ShellCard& card, bool pause) : m_card(card)
    {
        if (pause && m_card.GetError() == CE_NONE) {
            m_card.Suspend();
            m_paused = true;
        }
    }
    ~CardPause()
    {
        if (m_paused)
            m_card.Resume();
    }
    CardPause(const CardPause&) = delete;
    CardPause& operator=(const CardPause&) = delete;

private:
    ShellCard& m_card;
    bool m_paused = false;
};

// Why a database file could not be read, for a message that names the file; a wrong key is not such a reason.
QString UnreadableReason(CaQelDatabase::ReadState state)
{
    switch (state) {
    case CaQelDatabase::ReadState::Corrupt:
        return QStringLiteral("The database file is damaged and cannot be read.");
    case CaQelDatabase::ReadState::Busy:
        return QStringLiteral("The database file is locked by another program. Try again later.");
    case CaQelDatabase::ReadState::Missing:
        return QStringLiteral("The database file cannot be found or opened.");
    default:
        return QStringLiteral("The database file cannot be read.");
    }
}

constexpr const char* kFolderMissingText = "The folder of the database file cannot be found.";

} // namespace

CMainCtrl::CMainCtrl(ShellWindow& owner, ShellEnvironment environment)
    : m_mainForm(owner),
      m_settings(environment.settings ? environment.settings : &CQelSettings::GetInstance()),
      m_cardRecord(environment.cardRecord ? environment.cardRecord : &CardData),
      m_clock(environment.clock ? environment.clock : &port::systemClock()),
      m_messages(environment.messages),
      m_makeSoundThread(std::move(environment.makeSoundThread)),
      m_exerciseListEnvironment(std::move(environment.exerciseList))
{
    m_platform = environment.platform;
    if (!m_platform) {
        m_ownPlatform = MakeProgramPlatform();
        m_platform = m_ownPlatform.get();
    }
    m_card = environment.card;
    if (!m_card) {
        m_ownCard = MakeProgramCard();
        m_card = m_ownCard.get();
    }
    m_database = environment.database;
    if (!m_database) {
        m_ownDatabase = MakeProgramDatabase();
        m_database = m_ownDatabase.get();
    }
    m_games = environment.games;
    if (!m_games) {
        m_ownGames = MakeProgramGames();
        m_games = m_ownGames.get();
    }
    if (!m_makeSoundThread)
        m_makeSoundThread = [](CQelSettings& settings) { return std::make_unique<BeepThread>(settings); };

    m_settingsCtrl = std::make_unique<CQelBSettingsCtrl>(QString::fromLatin1(kSettingsFile),
                                                         environment.settingsOptions, m_settings);
    TextCtrl::GetInstance().Load(environment.languageFolder + QLatin1Char('\\') + m_settings->GetLanguage());
    m_settingsCtrl->SetLanguageFolder(environment.languageFolder);
    m_settingsCtrl->SetDatabaseHost(this);
    m_settingsCtrl->SetViewFactory([this](CQelBSettingsCtrl& ctrl, BeepThread* soundThread) {
        return m_mainForm.CreateSettings(ctrl, soundThread);
    });
}

CMainCtrl::~CMainCtrl()
{
    // The windows first (they call back into this controller), then the sound thread, the settings and the
    // data manager; the card person goes with its last owner.
    m_menu.reset();
    m_splash.reset();
    m_currentPanel = nullptr;
    m_beepThread.reset(); // stops a sound in progress and joins the thread
    if (m_settingsCtrl) {
        m_settingsCtrl->SetViewFactory({});
        m_settingsCtrl->SetDatabaseHost(nullptr);
        m_settingsCtrl->SaveSettings();
        m_settingsCtrl->SetDataManager(nullptr);
        m_settingsCtrl.reset();
    }
    m_dataManager.reset();
    m_cardPerson.reset();
}

void CMainCtrl::ReportError(const QString& text)
{
    port::showErrorBox(text, m_messages);
}

void CMainCtrl::ShowPanel(int panel)
{
    if (panel == 0) {
        if (!m_splash)
            m_splash = m_mainForm.CreateSplash(*this);
        m_currentPanel = m_splash.get();
    } else if (panel == 1) {
        if (!m_menu)
            m_menu = m_mainForm.CreateMenu(*this);
        m_currentPanel = m_menu.get();
    }
}

bool CMainCtrl::Initialize()
{
    if (!m_beepThread)
        m_beepThread = m_makeSoundThread(*m_settings);

    const bool result = OpenDatabaseAtStart();
    m_settingsCtrl->SetDataManager(m_dataManager.get());
    if (m_splash)
        m_splash->ShowProgress(result);

    m_platformOk = CheckPlatform();
    if (m_splash)
        m_splash->ShowProgress(m_platformOk);

    m_mainForm.AttachCardObservers();
    return result;
}

bool CMainCtrl::CheckPlatform()
{
    return m_platform->BringUp();
}

bool CMainCtrl::CheckDatabaseFolder(const QString& path)
{
    return m_database->FolderExists(path);
}

bool CMainCtrl::OpenDatabaseAtStart()
{
    m_dataManager.reset();
    if (!m_settings->GetDatabaseConnection())
        return false;

    bool result = true;
    std::unique_ptr<CaQelDatabase> database = m_database->Create(kConnectionName);
    QString path = m_settings->GetDatabasePath();
    if (path.isEmpty()) {
        path = QString::fromLatin1(kDefaultDatabasePath);
        m_settings->SetDatabasePath(path);
    }
    // The data store takes file names as UTF-8 (its file name is a local path once mapped).
    const std::string path8 = path.toUtf8().toStdString();

    // The mode changes only when the probe learnt how the file is enciphered: it read the pages, or the
    // pages did not read under a typed password. A file that could not be reached, opened or read, and a
    // prompt not confirmed, say nothing about its key.
    int mode = m_settings->GetEncryption();
    auto unreadable = [&] {
        ReportError(path + QLatin1Char('\n') + UnreadableReason(database->GetReadState()));
        result = false;
    };
    if (!database) {
        result = false;
    } else if (!CheckDatabaseFolder(path)) {
        ReportError(path + QLatin1Char('\n') + QString::fromLatin1(kFolderMissingText));
        result = false;
    } else if (!database->Open(path8.c_str())) {
        // The system's own message for a path it cannot open.
        ReportError(path + QStringLiteral("\nis not valid path for Vodovud Adidoviv!"));
        result = false;
    } else if (database->CheckReadable()) {
        mode = 0;
    } else if (database->GetReadState() != CaQelDatabase::ReadState::WrongKey) {
        // Damaged, busy or gone: no key can mend that, so none is tried and no password is asked for.
        unreadable();
    } else {
        unsigned char* key = nullptr;
        int length = 0;
        bool readable = false;
        if (m_settings->GetDatabaseKey(key, length)) {
            // Mode 1: the key the sibling programs use for the shared file.
            database->Close();
            database->SetKey(key, length);
            std::memset(key, 0, static_cast<std::size_t>(length));
            delete[] key;
            if (!database->Open(path8.c_str())) {
                ReportError(QStringLiteral("Wrong password!"));
                result = false;
            } else if (database->CheckReadable()) {
                mode = 1;
                readable = true;
            } else if (database->GetReadState() != CaQelDatabase::ReadState::WrongKey) {
                unreadable();
            }
        }
        if (result && !readable) {
            // Mode 2: a password the user types.
            database->Close();
            const std::optional<QString> typed = m_mainForm.AskPassword();
            if (typed) {
                std::string bytes = port::toCp1252(*typed);
                bytes.resize(std::strlen(bytes.c_str())); // up to the first zero
                database->SetKey(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
                std::fill(bytes.begin(), bytes.end(), '\0');
            }
            const bool opened = database->Open(path8.c_str());
            if (opened && database->CheckReadable()) {
                mode = 2;
            } else if (opened && database->GetReadState() != CaQelDatabase::ReadState::WrongKey) {
                unreadable();
            } else {
                if (opened && typed)
                    mode = 2;
                ReportError(QStringLiteral("Wrong password!"));
                result = false;
            }
        }
    }

    m_settings->SetDatabasePath(path);
    if (mode != m_settings->GetEncryption()) {
        m_settings->SetEncryption(mode);
        m_settingsCtrl->SaveSettings();
    }

    if (result) {
        try {
            m_dataManager = m_database->CreateManager(std::move(database));
        } catch (const std::exception&) {
            m_dataManager.reset();
        }
        result = m_dataManager != nullptr;
        m_databasePath = path;
    } else if (database) {
        database->Close();
        database.reset();
    }
    return result;
}

void CMainCtrl::ShowSettings()
{
    CardPause pause(*m_card, true);
    if (m_settingsCtrl->ShowSettings(m_beepThread.get()) && m_splash)
        m_splash->Translate();
}

namespace {

// A bare database object of the program's data store, as the settings window probes a file with it.
class ShellDatabaseFile final : public SettingsDatabaseFile {
public:
    explicit ShellDatabaseFile(std::unique_ptr<CaQelDatabase> database) : m_database(std::move(database)) {}
    ~ShellDatabaseFile() override
    {
        if (m_database)
            m_database->Close();
    }
    // `path` is the settings' 8-bit (Windows-1252) string; the data store takes UTF-8.
    bool Open(const std::string& path) override
    {
        m_path = path;
        return m_database->Open(port::fromCp1252(path).toUtf8().constData());
    }
    void Close() override { m_database->Close(); }
    void ClearKey() override { m_database->ClearKey(); }
    void SetKey(const unsigned char* key, int length) override { m_database->SetKey(key, length); }
    bool CheckReadable() override { return m_database->CheckReadable(); }
    QString UnreadableReason() override
    {
        const CaQelDatabase::ReadState state = m_database->GetReadState();
        return state == CaQelDatabase::ReadState::WrongKey ? QString() : ::UnreadableReason(state);
    }

    std::unique_ptr<CaQelDatabase> Take() { return std::move(m_database); }
    const std::string& Path() const { return m_path; }

private:
    std::unique_ptr<CaQelDatabase> m_database;
    std::string m_path;
};

} // namespace

std::unique_ptr<SettingsDatabaseFile> CMainCtrl::CreateDatabaseFile()
{
    std::unique_ptr<CaQelDatabase> database = m_database->Create(kConnectionName);
    if (!database)
        return nullptr;
    return std::make_unique<ShellDatabaseFile>(std::move(database));
}

QString CMainCtrl::OpenDatabasePath()
{
    if (!m_dataManager)
        return {};
    if (!m_databasePath.isEmpty())
        return m_databasePath;
    CaQelDatabase* database = m_dataManager->GetDatabase();
    const char* file = database ? database->GetFileName() : nullptr;
    return file ? port::PathMapper::instance().toWindows(QString::fromUtf8(file)) : QString();
}

bool CMainCtrl::AdoptDatabase(std::unique_ptr<SettingsDatabaseFile> file)
{
    auto* shellFile = dynamic_cast<ShellDatabaseFile*>(file.get());
    if (!shellFile)
        return false;
    const QString path = port::fromCp1252(shellFile->Path());
    std::unique_ptr<CQelBDataManager> manager;
    try {
        manager = m_database->CreateManager(shellFile->Take());
    } catch (const std::exception&) {
        return false;
    }
    if (!manager)
        return false;
    // The card's person may be a row of the old data manager's cache: it goes with it, and the card in the
    // reader is looked up again in the new file.
    m_cardPerson.reset();
    m_settingsCtrl->SetDataManager(manager.get());
    m_dataManager = std::move(manager);
    m_databasePath = path;
    UpdateCardPerson(m_lastCardText);
    return true;
}

std::optional<QString> CMainCtrl::AskPassword() { return m_mainForm.AskPassword(); }

void CMainCtrl::PlayClick()
{
    if (m_beepThread)
        m_beepThread->Play(sound::Click);
}

void CMainCtrl::StartGame(ShellGame game, bool fromCard)
{
    // kelvo-translations: MainForm _GameNotAvailable _GameFailed
    const TextCtrl& text = TextCtrl::GetInstance();
    if (!m_games->Available(game)) {
        m_mainForm.ShowErrorWindow(text.SafeGetText(QStringLiteral("MainForm"), QStringLiteral("_GameNotAvailable")));
        return;
    }
    CardPause pause(*m_card, !fromCard);
    // A card report that arrives while the game runs opens no exercise list on top of it.
    struct RunningFlag {
        bool& flag;
        bool before;
        explicit RunningFlag(bool& f) : flag(f), before(f) { flag = true; }
        ~RunningFlag() { flag = before; }
    } running(m_launcherRunning);
    try {
        CQelTraining training(const_cast<CQelPerson*>(m_cardPerson.get()));
        GameArguments arguments;
        arguments.dataManager = m_dataManager.get();
        arguments.person = m_cardPerson;
        arguments.settingsCtrl = m_settingsCtrl.get();
        arguments.beepThread = m_beepThread.get();
        arguments.fromCard = fromCard;
        arguments.training = game == ShellGame::Weight ? nullptr : &training;
        m_games->Run(game, arguments);
    } catch (const std::exception& e) {
        ReportError(text.SafeGetText(QStringLiteral("MainForm"), QStringLiteral("_GameFailed")) + QLatin1Char(' ')
                    + QString::fromLocal8Bit(e.what()));
    }
}

void CMainCtrl::Quit()
{
    if (m_beepThread) {
        while (!m_beepThread->WaitIdle(1)) {
        }
    }
    m_clock->sleepMs(kQuitPauseMs);
    m_mainForm.QuitApplication();
}

QString CMainCtrl::CardStatusText(int error, int state)
{
    if (error != CE_NONE) {
        if (error < 0 || error > CE_NO_DRIVER)
            return {};
        return port::LoadStr(kCardStatusTextIds[error]);
    }
    if (state < 0 || state > CS_INITIALIZING)
        return {};
    return port::LoadStr(kCardStatusTextIds[8 + state]);
}

void CMainCtrl::OnCardStatus(int error, int state)
{
    const QString text = CardStatusText(error, state);
    m_lastCardText = text;
    if (m_splash && !m_splash->IsReady()) {
        // Every condition the card thread comes to rest in finishes the card-reader line: after it the thread
        // waits for the reader to change and repeats are dropped, so the splash would otherwise wait until
        // the card is pulled. A reader that cannot be used (no service, no reader, a failed wait) and a card
        // that cannot be read (mute, or its file not selected) complete it as failed.
        if (error != CE_NONE || state == CS_CARD_NOT_RESPONDING)
            m_splash->ShowProgress(false);
        else if (state == CS_CARD_IN_READER || state == CS_NO_CARD)
            m_splash->ShowProgress(true);
    }
    UpdateCardPerson(text);
    if (text == QLatin1String("Reading Header Data from Card...") && m_beepThread)
        m_beepThread->Play(sound::Card);
    TrackCardSession(text);
    // The list runs inside this report, so the card thread waits and the record cannot change under it.
    if (m_cardPerson && m_menu && !m_launcherRunning && m_exercisesRead && text == QLatin1String("Card In Reader"))
        ShowExerciseList();
}

void CMainCtrl::TrackCardSession(const QString& text)
{
    // Only exercises read from the card now in the reader open the list: a new header read, a pulled card
    // or a lost reader forget the previous card's list. A failed exercise read does not: the card thread
    // runs the read once more after every successful one, and that second read fails at once and leaves the
    // list as read; a read that fails after a header read has no success since that header to forget.
    if (text == QLatin1String("Exercises Read from Card Successfully"))
        m_exercisesRead = true;
    else if (text == QLatin1String("Reading Header Data from Card...") || text == QLatin1String("No Card in Reader")
             || text == QLatin1String("No Device Present") || text == QLatin1String("No PS/SC driver installed"))
        m_exercisesRead = false;

    // kelvo-translations: ErrorFrm _Card_Result_Not_Written
    if (m_resultsWritePending) {
        if (text == QLatin1String("Data Written to Card Successfully")) {
            m_resultsWritePending = false;
        } else if (text == QLatin1String("Writing to Card Failed")) {
            // The session's results did not reach the card (for example, it was pulled or swapped while the
            // list was open); the reader is there, so the message names the card, not a missing reader.
            m_resultsWritePending = false;
            m_mainForm.ShowErrorWindow(TextCtrl::GetInstance().GetText(QStringLiteral("ErrorFrm"),
                                                                       QStringLiteral("_Card_Result_Not_Written")));
        }
    }
}

void CMainCtrl::ShowExerciseList()
{
    // kelvo-translations: MainMenuForm _NoExercisesError _NoExercisesInfo _ExerciseListClosed
    const TextCtrl& text = TextCtrl::GetInstance();
    const QString menu = QString::fromLatin1(kMenuWindow);
    CardPause pause(*m_card, true);
    bool empty = true;
    {
        const Card& card = m_exerciseListEnvironment.card ? *m_exerciseListEnvironment.card : *m_cardRecord;
        std::lock_guard<Mutex> lock(CardLock);
        empty = card.Exercises.empty();
    }
    if (empty) {
        m_mainForm.ShowErrorWindow(text.GetText(menu, QStringLiteral("_NoExercisesError")));
        if (m_menu)
            m_menu->SetCardLogText(text.GetText(menu, QStringLiteral("_NoExercisesInfo")));
        return;
    }
    if (m_menu)
        m_menu->SetCardLogText(text.GetText(menu, QStringLiteral("_ExerciseListClosed")));
    bool results = false;
    {
        CQelExerciseListCtrl list(m_dataManager.get(), m_cardPerson, m_settingsCtrl.get(), m_beepThread.get(), *this,
                                  m_exerciseListEnvironment);
        list.Show();
        results = list.HasResults();
    }
    if (results)
        m_resultsWritePending = true;
}

void CMainCtrl::UpdateCardPerson(const QString& text)
{
    // The card thread waits while its report is handled, so the record is read without the card lock.
    const Card& card = *m_cardRecord;
    const bool cardPresent = text == QLatin1String("Card In Reader") || text == QLatin1String("Writing to Card...")
        || text == QLatin1String("Data Written to Card Successfully");
    if (!cardPresent || (card.CardType != 0 && card.CardType != 1)) {
        m_cardPerson.reset();
        return;
    }
    try {
        std::shared_ptr<const CQelPerson> person;
        std::string welcomeName;
        if (m_dataManager) {
            bool ok = false;
            const int code = card.CodeText().trimmed().toInt(&ok, 10);
            if (!ok)
                throw std::invalid_argument("card code is not a decimal number");
            // A person of the data manager's cache stays the data manager's.
            if (CQelPerson* found = m_dataManager->FindPersonByCard(code, welcomeName))
                person = std::shared_ptr<const CQelPerson>(found, [](const CQelPerson*) {});
        }
        const QString cardName = card.NameText();
        if (!person || port::fromCp1252(welcomeName) != cardName || person->GetHeight() != card.Height) {
            auto built = std::make_shared<CQelPerson>();
            built->SetWeight(70000);
            built->SetHeight(card.Height);
            built->SetFirstName(cardName);
            person = std::move(built);
        }
        m_cardPerson = std::move(person);
    } catch (const std::exception&) {
        // The card person stays as it was.
    }
}

#include "app/ShellServices.h"

#include "card/CardControl.h"
#include "data/CQelBDataManager.h"
#include "data/CQelDatabase_SQLite.h"
#include "platform/CQelPlatform.h"
#include "platform/QDConnectionCtrl.h"
#include "port/HeapRelease.h"
#include "port/MainThreadInvoker.h"
#include "port/PathMapper.h"
#include "services/TextCtrl.h"
#include "services/forms/TErrorFrm.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/CQelBWeightCtrl.h"
#include "training/PlatformTrainerLink.h"
#include "training/forms/QtTrainerDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

class ProgramPlatform final : public ShellPlatform {
public:
    bool BringUp() override { return CQelPlatform::GetInstance()->Start(::BringUp::ShellStartUp()); }
};

class ProgramCard final : public ShellCard {
public:
    int GetError() override { return CardControl::GetInstance().GetError(); }
    void Suspend() override { CardControl::GetInstance().Suspend(); }
    void Resume() override { CardControl::GetInstance().Resume(); }
};

class ProgramDatabase final : public ShellDatabase {
public:
    std::unique_ptr<CaQelDatabase> Create(const char* connectionName) override
    {
        return std::make_unique<CQelDatabase_SQLite>(connectionName);
    }
    bool FolderExists(const QString& path) override
    {
        // The mapper also puts the value of %ALLUSERSPROFILE% in place; an unset variable maps to a folder
        // that does not exist.
        const QString local = port::PathMapper::instance().map(path);
        if (local.isEmpty())
            return false;
        return QFileInfo(local).absoluteDir().exists();
    }
    std::unique_ptr<CQelBDataManager> CreateManager(std::unique_ptr<CaQelDatabase> database) override
    {
        // Reading a large shared file takes seconds: the windows keep painting meanwhile. Nothing else
        // reaches the database until the manager is handed over.
        std::unique_ptr<CQelBDataManager> manager;
        port::runBesideEventLoop([&] { manager = std::make_unique<CQelBDataManager>(std::move(database)); });
        port::releaseFreeHeap();  // the read's temporaries
        return manager;
    }
};

// The card control as the game controllers and the weight measurement see it.
class ProgramCardStatus final : public CardStatusSource, public CardCommandTarget {
public:
    int GetState() const override { return CardControl::GetInstance().GetState(); }
    int GetError() const override { return CardControl::GetInstance().GetError(); }
    void SetCardCommand(int command) override { CardControl::GetInstance().SetCommand(command); }
};

// One game from the menu or the card: its controller runs the game window until it closes. The games
// take the from-card flag once or twice (the second time for the card's presets).
template <class GameCtrl, class... CardFlags>
void play(const GameArguments& a, const TrainerEnvironment& environment, CardFlags... fromCard)
{
    GameCtrl controller(a.dataManager, a.person, a.settingsCtrl, a.beepThread, fromCard..., environment);
    controller.Prepare(a.training);
}

class ProgramGames final : public ShellGames {
public:
    explicit ProgramGames(const ProgramGamesEnvironment& environment) : m_environment(environment) {}

    bool Available(ShellGame game) override
    {
        return game == ShellGame::Chase || game == ShellGame::Maze || game == ShellGame::Static ||
               game == ShellGame::Stepper || game == ShellGame::Tennis || game == ShellGame::Weight;
    }

    void Run(ShellGame game, const GameArguments& a) override
    {
        if (!Available(game))
            return;
        PlatformTrainerLink platform;
        QtTrainerDialogs dialogs(
            [](const QString& window, const QString& key) { return TextCtrl::GetInstance().SafeGetText(window, key); });
        ProgramCardStatus programCard;
        CardStatusSource* cardStatus = m_environment.cardStatus ? m_environment.cardStatus : &programCard;
        CardCommandTarget* cardCommands = m_environment.cardCommands ? m_environment.cardCommands : &programCard;
        TrainerEnvironment environment;
        environment.platform = &platform;
        environment.dialogs = &dialogs;
        environment.card = cardStatus;
        environment.timers = m_environment.timers;
        environment.clock = m_environment.clock;
        environment.messages = m_environment.messages;
        const std::uint8_t fromCard = a.fromCard ? 1 : 0;
        switch (game) {
        case ShellGame::Chase: play<CQelBChaseTrainerCtrl>(a, environment, fromCard, fromCard); break;
        case ShellGame::Tennis: play<CQelBTennisTrainerCtrl>(a, environment, fromCard, fromCard); break;
        case ShellGame::Maze: play<CQelBMazeTrainerCtrl>(a, environment, fromCard); break;
        case ShellGame::Static: play<CQelBStaticTrainerCtrl>(a, environment, fromCard); break;
        case ShellGame::Stepper: play<CQelBStepperTrainerCtrl>(a, environment, fromCard); break;
        case ShellGame::Weight: {
            WeightEnvironment weight;
            weight.trainer = environment;
            weight.cardCommands = cardCommands;
            CQelBWeightCtrl controller(a.dataManager, a.person, a.settingsCtrl, a.beepThread, fromCard, fromCard,
                                       weight);
            controller.Prepare();
            break;
        }
        default:
            break;
        }
        // The game's window and pictures go (some with the deferred deletes that follow): their memory goes
        // back once the event loop has run them, rather than staying resident.
        QTimer::singleShot(0, [] { port::releaseFreeHeap(); });
    }

private:
    ProgramGamesEnvironment m_environment;
};

} // namespace

std::unique_ptr<ShellPlatform> MakeProgramPlatform() { return std::make_unique<ProgramPlatform>(); }
std::unique_ptr<ShellCard> MakeProgramCard() { return std::make_unique<ProgramCard>(); }
std::unique_ptr<ShellDatabase> MakeProgramDatabase() { return std::make_unique<ProgramDatabase>(); }
std::unique_ptr<ShellGames> MakeProgramGames(const ProgramGamesEnvironment& environment)
{
    return std::make_unique<ProgramGames>(environment);
}

#pragma once
// The services the application controller uses, behind small interfaces so that tests put fakes in their
// place; app/forms/ShellProgramServices.cpp holds the program's implementations (platform object, card control,
// database object and data manager, game controllers). No widgets here.
#include <QString>

#include <memory>

class BeepThread;
class CardCommandTarget;
class CardStatusSource;
class CaQelDatabase;
class CQelBDataManager;
class CQelBSettingsCtrl;
class CQelPerson;
class CQelTraining;
namespace port {
class Clock;
class MessageSink;
class TimerFactory;
} // namespace port

// The platform check of the start-up work.
class ShellPlatform {
public:
    virtual ~ShellPlatform() = default;
    // The platform object's start-up bring-up: connect (after a failure, cycle the port and connect once
    // more), then read the parameter block. True once connected, whatever the read gives.
    virtual bool BringUp() = 0;
};

// The card thread as the shell pauses and resumes it.
class ShellCard {
public:
    virtual ~ShellCard() = default;
    virtual int GetError() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
};

// The database step of the start-up work.
class ShellDatabase {
public:
    virtual ~ShellDatabase() = default;
    virtual std::unique_ptr<CaQelDatabase> Create(const char* connectionName) = 0;
    // Whether the folder of a database path (a Windows path string, "%ALLUSERSPROFILE%" allowed) exists.
    virtual bool FolderExists(const QString& path) = 0;
    // The data manager over an open database (may throw).
    virtual std::unique_ptr<CQelBDataManager> CreateManager(std::unique_ptr<CaQelDatabase> database) = 0;
};

enum class ShellGame { Maze, Chase, Static, Tennis, Stepper, Weight };

// What a launcher hands to a game controller.
struct GameArguments {
    CQelBDataManager* dataManager = nullptr;
    std::shared_ptr<const CQelPerson> person;
    CQelBSettingsCtrl* settingsCtrl = nullptr;
    BeepThread* beepThread = nullptr;
    bool fromCard = false;
    CQelTraining* training = nullptr; // null for the weight measurement
};

// The game controllers.
class ShellGames {
public:
    virtual ~ShellGames() = default;
    // False for a game this build does not have.
    virtual bool Available(ShellGame game) = 0;
    // Creates the game's controller, runs it to the end (Prepare returns when its window has closed) and
    // deletes it.
    virtual void Run(ShellGame game, const GameArguments& arguments) = 0;
};

// What the program's game controllers run on besides the process-wide platform object and the Qt windows.
// Null members take the program's own: the card control, Qt timers, the system clock, the process-wide
// message sink.
struct ProgramGamesEnvironment {
    CardStatusSource* cardStatus = nullptr;
    CardCommandTarget* cardCommands = nullptr;
    port::TimerFactory* timers = nullptr;
    port::Clock* clock = nullptr;
    port::MessageSink* messages = nullptr;
};

// The program's implementations (process-wide platform object, card control, SQLite database with the
// page cipher and the balance data manager, the game controllers of this build).
std::unique_ptr<ShellPlatform> MakeProgramPlatform();
std::unique_ptr<ShellCard> MakeProgramCard();
std::unique_ptr<ShellDatabase> MakeProgramDatabase();
std::unique_ptr<ShellGames> MakeProgramGames(const ProgramGamesEnvironment& environment = {});

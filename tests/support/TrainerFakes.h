#pragma once
// Fakes around a game controller: a scripted platform link, recording dialogs and view, and a small test
// game that steps, scores and ends on its own clock like the real games.
#include "training/CQelBBaseTrainerCtrl.h"
#include "data/CQelTraining.h"
#include "training/TrainerDialogs.h"
#include "training/TrainerPlatform.h"
#include "training/TrainerView.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Shared call log: every fake appends "who.what" lines, so a test sees the order across objects.
using CallLog = std::vector<std::string>;

class FakeTrainerPlatform : public TrainerPlatform {
public:
    explicit FakeTrainerPlatform(CallLog* log = nullptr) : m_log(log) {}

    // Parameter block.
    int sensorCount = 4;
    SensorLayout sensors{{{200, 150, 0.5f, 1000}, {-200, 150, 0.5f, 1000}, {-200, -150, 0.5f, 1000}, {200, -150, 0.5f, 1000}}};
    // What ReadParameters loads (a block read from the board).
    int loadedSensorCount = 4;
    SensorLayout loadedSensors = sensors;

    // Results: the whole bring-up, the sampling configuration (also refused for a block without 3 or 4
    // sensors) and the measurement start.
    bool bringUpOk = true, configOk = true, startOk = true;
    int lastStatus = 1;
    QString lastReply = QStringLiteral("7F 03 ");

    // The newest sample set; `hasSample` false answers "no sample yet". `throwOnGet` makes the read throw.
    bool hasSample = false;
    std::uint32_t elapsed = 0;
    RawSampleSet raw{};
    bool throwOnGet = false;

    // State.
    bool streaming = false;
    std::uint32_t durationMs = 0;
    int starts = 0, stops = 0, finishedCalls = 0;
    std::function<void()> finished;
    struct BringUpCall {
        bool configure = false, zero = false, start = false;
    };
    std::vector<BringUpCall> bringUps;

    int SensorCount() const override { return sensorCount; }
    SensorCalibration Sensor(int index) const override { return index >= 0 && index < 4 ? sensors[index] : SensorCalibration{}; }
    // A bring-up that gets through loads the board's block, then configures, zeroes and starts as asked.
    bool BringUp(bool configure, bool zero, std::function<bool()> start, std::function<void()> onFinished) override
    {
        bringUps.push_back({configure, zero, static_cast<bool>(start)});
        if (!note("BringUp", bringUpOk))
            return false;
        finished = std::move(onFinished);
        sensorCount = loadedSensorCount;
        sensors = loadedSensors;
        if (configure && !ConfigureSampling())
            return false;
        if (zero)
            note("Zero", true);
        return !start || start();
    }
    bool ConfigureSampling() override { return note("ConfigureSampling", configOk && (sensorCount == 3 || sensorCount == 4)); }
    bool StartMeasurement(std::uint32_t ms) override
    {
        note("StartMeasurement", startOk);
        ++starts;
        durationMs = ms;
        hasSample = false;
        streaming = startOk;
        return startOk;
    }
    void StopMeasurement() override
    {
        note("StopMeasurement", true);
        ++stops;
        streaming = false;
        if (finished) {
            ++finishedCalls;
            auto callback = finished;
            callback();
        }
    }
    bool GetLastMeasurement(std::uint32_t& ms, RawSampleSet& values) override
    {
        if (throwOnGet)
            throw std::runtime_error("Access violation");
        if (!hasSample)
            return false;
        ms = elapsed;
        values = raw;
        return true;
    }
    bool ClearFrameCallback() override { return true; }
    bool SetFirstFrameCallback(std::function<void()>) override { return true; }
    bool SetFinishedCallback(std::function<void()> callback) override
    {
        finished = std::move(callback);
        return true;
    }
    int GetLastStatus() const override { return lastStatus; }
    QString GetLastReplyText() const override { return lastReply; }

    // Raw values that put the centre of pressure at (x, y) mm (to within a millimetre) for the default
    // sensors: 600 N over the four corners at (+-200, +-150), gain 0.5 N per count, zero 1000.
    void standAt(double x, double y)
    {
        const double u = (x / 200.0 + 1.0) / 2.0, v = (y / 150.0 + 1.0) / 2.0, total = 600.0;
        const double f[4] = {total * u * v, total * (1 - u) * v, total * (1 - u) * (1 - v), total * u * (1 - v)};
        for (int i = 0; i < 4; ++i)
            raw[std::size_t(i)] = static_cast<std::uint16_t>(std::lround(1000.0 + f[i] / 0.5));
    }

    // The reader thread reaching the measurement's target: the stream stops and the callback runs.
    void ReachTarget() { StopMeasurement(); }

protected:
    bool note(const char* what, bool ok)
    {
        if (m_log)
            m_log->push_back(std::string("platform.") + what + (ok ? "" : ":fail"));
        return ok;
    }
    CallLog* m_log;
};

class RecordingDialogs : public TrainerDialogs {
public:
    explicit RecordingDialogs(CallLog* log = nullptr) : m_log(log) {}

    std::vector<QString> errorWindows;
    std::vector<QString> trainingResults;
    int cardResults = 0;
    bool cardResultLowerIsBetter = false;
    std::vector<QString> cardResultTexts;
    std::vector<Cursor> cursors;

    // "<window>/<key>", so a test sees the section and the key.
    QString Text(const QString& window, const QString& key) override { return window + QLatin1Char('/') + key; }
    void ShowErrorWindow(const QString& text) override
    {
        errorWindows.push_back(text);
        add("dialogs.ErrorWindow");
    }
    void ShowCardResult(CQelBDataManager*, CQelTraining*, bool lowerIsBetter, const QString& resultText) override
    {
        ++cardResults;
        cardResultLowerIsBetter = lowerIsBetter;
        cardResultTexts.push_back(resultText);
        add("dialogs.CardResult");
    }
    void ShowTrainingResult(const QString& text) override
    {
        trainingResults.push_back(text);
        add("dialogs.TrainingResult");
    }
    void SetCursor(Cursor cursor) override { cursors.push_back(cursor); }

private:
    void add(const char* what)
    {
        if (m_log)
            m_log->push_back(what);
    }
    CallLog* m_log;
};

class FixedCardStatus : public CardStatusSource {
public:
    int state = 0; // CS_CARD_IN_READER
    int error = 0; // CE_NONE
    int GetState() const override { return state; }
    int GetError() const override { return error; }
};

// A small game: steps while running, ends when its clock (the measurement's elapsed time since the game
// started) reaches `gameLengthMs`; the result is the number of steps.
class TestGameCtrl : public CQelBBaseTrainerCtrl {
public:
    TestGameCtrl(std::shared_ptr<const CQelPerson> person, std::uint8_t fromCard, const TrainerEnvironment& env,
                 CallLog* log = nullptr, CQelBSettingsCtrl* settings = nullptr, BeepThread* beep = nullptr,
                 CQelBDataManager* dataManager = nullptr)
        : CQelBBaseTrainerCtrl(dataManager, std::move(person), settings, beep, fromCard, env), m_log(log)
    {
        SetDuration(300);
    }

    struct StepCall {
        std::int32_t elapsed, x, y;
        bool running;
    };
    std::vector<StepCall> steps;
    std::vector<std::pair<int, int>> crosses;
    int gameLengthMs = 2000;
    int runningSteps = 0;
    double result = 0.0;
    int restarts = 0;
    int ends = 0;
    TrainerView* view = nullptr;
    std::function<void()> onSampleHook; // throws to test stage 4
    std::function<void()> onBalanceHook;

    void OnSample(std::int32_t elapsed, std::int32_t x, std::int32_t y, bool running) override
    {
        if (onSampleHook)
            onSampleHook();
        steps.push_back({elapsed, x, y, running});
        if (!running)
            return;
        if (runningSteps == 0)
            m_gameStart = elapsed;
        ++runningSteps;
        if (elapsed - m_gameStart >= gameLengthMs) {
            ++ends;
            EndGame(GetTrainingType(), QStringLiteral("2"), QStringLiteral("60"), QString(), QString());
        }
    }
    void Restart() override
    {
        add("game.Restart");
        ++restarts;
        StopMeasurement();
        SetRunning(false);
        SetContinuous(false);
        runningSteps = 0;
    }
    void ShowBalance(std::int32_t x, std::int32_t y) override
    {
        if (onBalanceHook)
            onBalanceHook();
        crosses.push_back({x, y});
        if (view)
            view->ShowBalance(x, y);
    }
    QString GetTrainingType() override { return QStringLiteral("Chase 2"); }
    void ShowSettings() override { add("game.ShowSettings"); }
    void FillResult(CQelTraining* training) override
    {
        add("game.FillResult");
        training->SetResult(result != 0.0 ? result : runningSteps);
    }
    TrainerView* GetForm() override { return view; }
    // Counted as the game its type names (a Chase), with the result FillResult gives and `tally`.
    int tally = 0;
    FinishedGame FinishedGameStatistics() override
    {
        return {FinishedGame::Kind::Chase, result != 0.0 ? result : runningSteps, false, tally};
    }

private:
    void add(const char* what)
    {
        if (m_log)
            m_log->push_back(what);
    }
    CallLog* m_log;
    std::int32_t m_gameStart = 0;
};

class RecordingView : public TrainerView {
public:
    explicit RecordingView(CallLog* log = nullptr) : m_log(log) {}
    CQelBBaseTrainerCtrl* controller = nullptr;
    std::vector<QString> fps;
    std::vector<std::pair<int, int>> balances;
    std::vector<std::pair<QString, QString>> rows = std::vector<std::pair<QString, QString>>(10);
    int modalRuns = 0, closes = 0;
    std::function<void()> onShowFrameRate;

    int RunModal() override
    {
        ++modalRuns;
        return 2;
    }
    void CloseWindow() override
    {
        ++closes;
        add("view.Close");
    }
    void ShowBalance(int x, int y) override { balances.push_back({x, y}); }
    void ShowFrameRate(const QString& caption) override
    {
        if (onShowFrameRate)
            onShowFrameRate();
        fps.push_back(caption);
    }
    void SimpleFinishedTitle() override { add("view.SimpleFinishedTitle"); }
    void ResetGame() override
    {
        add("view.ResetGame");
        if (controller)
            controller->Restart();
    }
    void SetTopRow(int row, const QString& text, const QString& score) override
    {
        if (row >= 1 && row <= 10)
            rows[row - 1] = {text, score};
    }

private:
    void add(const char* what)
    {
        if (m_log)
            m_log->push_back(what);
    }
    CallLog* m_log;
};

} // namespace testsupport

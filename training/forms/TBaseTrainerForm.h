#pragma once
// The common full-screen window of the games: header, statistics and top-10 panel, time panel, balance
// cross, start/settings/close pictures and the start countdown. A game window derives from it, adds its
// playing area, wires its settings and help pictures and overrides Translate (calling this one first).
// The window is a thin view of its game controller.
#include "port/Timer.h"
#include "training/CountdownModel.h"
#include "training/TrainerView.h"

#include <QDialog>

#include <array>
#include <memory>

class CQelBBaseTrainerCtrl;
class QLabel;
class QWidget;
class TCountdownForm;
class TFadeThread;
class TouchImage;

class TBaseTrainerForm : public QDialog, public TrainerView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1264;
    static constexpr int kClientHeight = 988;
    static constexpr int kHeaderHeight = 83;
    static constexpr int kLeftWidth = 64;
    static constexpr int kRightWidth = 312;
    static constexpr int kBottomHeight = 188;
    static constexpr int kBarMax = 76;
    static constexpr int kPrepareIntervalMs = 100;

    // `windowName` is the window's name (its section in the language file, e.g. "ChaseTrainerForm").
    TBaseTrainerForm(QWidget* owner, CQelBBaseTrainerCtrl* controller, int durationSeconds, const QString& windowName,
                     port::TimerFactory& timers = port::qtTimerFactory());
    ~TBaseTrainerForm() override;

    // Captions of this window's controls from its section; game windows extend it.
    virtual void Translate();

    // TrainerView.
    int RunModal() override;
    void CloseWindow() override;
    void ShowBalance(int x, int y) override;
    void ShowFrameRate(const QString& caption) override;
    void SimpleFinishedTitle() override;
    void ResetGame() override;
    void SetTopRow(int row, const QString& text, const QString& score) override;

    // Handlers.
    void RunToolButtonClick();
    void StopToolButtonClick();
    void CancelToolButtonClick();
    void PrepareTimerTimer();
    void FormShow();
    void FormClose();

    void SetCountdownPlacement(int placement) { m_placement = placement; }
    int CountdownPlacement() const { return m_placement; }
    const CountdownModel& Countdown() const { return m_countdown; }
    bool IsCountingDown() const { return m_prepareTimer->isActive(); }
    // PrepareTimer off (a game's Restart).
    void StopCountdownTimer() { m_prepareTimer->stop(); }
    TCountdownForm* CountdownForm() const { return m_countdownForm; }
    CQelBBaseTrainerCtrl* Controller() const { return m_controller; }
    // The click sound of a touched picture (nothing without a sound thread).
    void PlayClick() const;

    // The header caption (the game title).
    void SetTitle(const QString& title);
    // What lies between the header, the side panels and the bottom panel (window coordinates).
    QRect PlayingArea() const;

    // The translated text of `key` in this window's section.
    QString Text(const QString& key) const;

protected:
    // What the game draws when its window shows, before the measurement starts.
    virtual void DrawOnShow() {}
    // Whether the window fades in when shown (Tennis and Stepper do not).
    virtual bool FadesIn() const { return true; }

    // A titled value under the balance cross (a title, a white bold panel with a black shadow), with
    // the time label and panel moved below it: the Chase window's hit percentage, the Stepper's points.
    struct ScorePanel {
        QLabel* title = nullptr;
        QWidget* shadow = nullptr;
        QLabel* value = nullptr;
    };
    ScorePanel AddScorePanel(const char* titleName, const QString& title, const char* shadowName,
                             const char* valueName);

    // The panels keep their sizes at the window's edges; the window lays them out again on every resize.
    void LayoutPanels();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // Escape and closing the window do what the close picture does (click, cancel result 2).
    void reject() override;

    QLabel* m_headerPanel = nullptr;
    TouchImage* m_helpImage = nullptr;
    QWidget* m_leftPanel = nullptr;
    QLabel* m_fpsLabel = nullptr;
    QWidget* m_rightPanel = nullptr;
    QLabel* m_topScoresLabel = nullptr;
    QWidget* m_topPanel = nullptr;
    QWidget* m_topBackPanel = nullptr;
    std::array<QLabel*, 10> m_topLabels{};
    std::array<QLabel*, 10> m_scoreLabels{};
    QWidget* m_circleShape = nullptr;
    QWidget* m_centerShape = nullptr;
    QWidget* m_upShape = nullptr;
    QWidget* m_downShape = nullptr;
    QWidget* m_leftShape = nullptr;
    QWidget* m_rightShape = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_timePanel = nullptr;
    QWidget* m_panel1 = nullptr;
    QWidget* m_bottomPanel = nullptr;
    TouchImage* m_startImage = nullptr;
    QLabel* m_startLabel = nullptr;
    TouchImage* m_settingsImage = nullptr;
    QLabel* m_settingsLabel = nullptr;
    TouchImage* m_closeImage = nullptr;
    QLabel* m_closeLabel = nullptr;

private:
    void PlaceOnScreen();
    void StartAfterCountdown();

    CQelBBaseTrainerCtrl* m_controller;
    int m_duration;
    int m_placement = 0;
    CountdownModel m_countdown;
    TCountdownForm* m_countdownForm = nullptr;
    std::unique_ptr<port::Timer> m_prepareTimer;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

// The pictures of the game windows, painted at the given size.
namespace trainerpictures {
QPixmap Start(int size);
QPixmap Settings(int size);
QPixmap Close(int size);
QPixmap Help(int size);
} // namespace trainerpictures

#pragma once
// The Maze game: the person steers a ball through a maze by shifting weight (x moves it left and right,
// y up and down) from the starting corner to the goal in the opposite corner; the result is the time
// taken in seconds. Checkpoints stand in every fourth cell of the solution path and the next one blinks;
// they are guides only. The game has no time limit: the 1200 s platform measurement restarts in
// continuous mode and the clock adds 1200 s per restart.
//
// The controller owns the maze model, the maze picture (background, walls, checkpoints) and the frame
// picture the window shows (the maze picture with the goal and the ball). Walls and goal are found by the
// colours of the shown picture: black is wall, white floor, anything else the goal; a read outside the
// picture is wall. A sample repaints only the ball's and goal's boxes and a passed or blinking checkpoint
// and tells the window those areas; the whole frame is rebuilt only by Redraw and Restart.
//
// Starting corners (the settings window's corner list): 0 top left, 1 top right, 2 bottom left,
// 3 bottom right. Sizes: 10 x 10 (default) or 15 x 15.
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/CQelMazeCtrl.h"
#include "training/MazePictures.h"
#include "training/MazeViews.h"

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>

class CQelBMazeTrainerCtrl : public CQelBBaseTrainerCtrl, public MazeSettingsTarget {
public:
    static constexpr int kMeasurementSeconds = 1200;
    static constexpr int kSmallMaze = 10;
    static constexpr int kBigMaze = 15;
    // The maze picture control as laid out: the drawn maze (887 x 715) and the outer pixel of its border.
    static constexpr int kImageWidth = 888;
    static constexpr int kImageHeight = 716;
    static constexpr int kStringMaze = 1021;             // "Maze"
    static constexpr int kStringGeneratingError = 1028;  // "Maze Generating Error"
    static constexpr const char* kWindowName = "MazeTrainerForm";

    // `windows` null: the program's Qt windows. A game from the card (fromCard == 1) takes the current
    // card exercise's maze size and hides the settings picture.
    CQelBMazeTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                         CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t fromCard,
                         const TrainerEnvironment& environment, MazeWindowFactory* windows = nullptr);
    ~CQelBMazeTrainerCtrl() override;

    // The game's operations.
    void OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running) override;
    void Restart() override;
    void ShowBalance(std::int32_t x, std::int32_t y) override;
    QString GetTrainingType() override;
    void ShowSettings() override;
    void FillResult(CQelTraining* training) override;
    TrainerView* GetForm() override;
    FinishedGame FinishedGameStatistics() override;

    // Settings window (MazeSettingsTarget).
    void Regenerate() override;
    void Redraw() override;
    void FlipMirror(bool flip) override;
    BeepThread* SoundThread() const override { return GetBeepThread(); }
    QString Translate(const QString& window, const QString& key) override;

    // A new maze of the chosen size with a random starting corner, drawn on `canvas`. The random source
    // is seeded from the clock first. A failure is reported in a "Maze Generating Error" box.
    void NewMaze(QImage* canvas);
    // Checkpoint image 0 in the path's checkpoint cells of the maze picture, or those cells painted over.
    void ShowCheckpoints(bool show);
    // The wall and goal test around the ball's box on the shown picture; sets goal reached on a
    // coloured probe. The probes above and below span the box's whole width.
    void GetFreeDirections(bool& left, bool& right, bool& up, bool& down);
    // Passes the next checkpoint when a corner point of the ball at (x, y) lies in its cell.
    void CheckCheckpoint(int x, int y);
    // The once-a-second blink of the next checkpoint.
    void BlinkCheckpoint();

    // The process-wide last-second stamp of the Maze clock (0 at program start).
    static std::uint32_t& LastSecondStamp();
    // The corner after a flip (0<->2, 1<->3) or a mirror (0<->1, 2<->3); other values unchanged.
    static int TurnedCorner(int corner, bool flip);
    // The facing of a move: up only 1, down 3, left 5, right 7, down-left 9, up-left 11, up-right 13,
    // down-right 15; `current` when there was no move.
    static int FacingOf(bool up, bool down, bool left, bool right, int current);

    // State, for the windows and tests.
    CQelMazeCtrl& Model() { return m_model; }
    MazeGameView* GameWindow() const { return m_gameView.get(); }
    MazeSettingsView* SettingsWindow() const { return m_settingsView.get(); }
    const QImage& MazePicture() const { return m_mazePicture; }
    const QImage& FramePicture() const { return m_framePicture; }
    const MazePictures& Pictures() const { return *m_pictures; }
    QPoint BallPosition() const { return m_ball; }
    QPoint StartPosition() const { return m_start; }
    QPoint GoalPosition() const { return m_goal; }
    bool GoalReached() const { return m_goalReached; }
    int AnimationStep() const { return m_step; }
    int Facing() const { return m_facing; }
    // The ball's picture for its facing and animation step, on a newly built frame and on every sample
    // alike, so that a sample of the set-up draws the ball the frame shows.
    int BallPicture() const { return m_facing + m_step / 5; }
    int ElapsedSeconds() const { return m_elapsedSeconds; }
    int NextCheckpoint() const { return m_nextCheckpoint; }
    int BlinkFrame() const { return m_blinkFrame; }
    int MeasurementRestarts() const { return m_restarts; }

private:
    struct Statistics {
        QString type, size;
    };
    Statistics StatisticsArgs() const;
    bool ShowGameStatistics();
    void ApplyCardPresets();
    void BuildFrame();
    // Whether the ball's box, moved by one pixel across (dx) or along (dy), holds no wall pixel.
    bool StepKeepsBallOffWalls(int dx, int dy) const;
    // Paints a (left, top, right, bottom) box of the shown picture white and tells the window.
    void PaintWhite(int left, int top, int right, int bottom);
    // Draws a picture on the shown picture and tells the window.
    void DrawOnFrame(const std::vector<QImage>& list, int index, QPoint at);
    void ShowClockTick(std::uint32_t timeMs);
    void EndWhenGoalReached();

    // The game window, the settings window and the maze.
    std::unique_ptr<MazeGameView> m_gameView;
    std::unique_ptr<MazeSettingsView> m_settingsView;
    CQelMazeCtrl m_model;
    const MazePictures* m_pictures;

    // The pictures: the maze (walls and checkpoints) and the shown frame (with goal and ball).
    int m_imageWidth = kImageWidth;
    int m_imageHeight = kImageHeight;
    QImage m_mazePicture;
    QImage m_framePicture;

    // The ball and the goal.
    QPoint m_ball{3, 3};
    QPoint m_start{3, 3};
    QPoint m_goal{3, 3};
    bool m_goalReached = false;
    int m_step = 1;
    int m_facing = 1;

    // The running game.
    int m_elapsedSeconds = 0;
    int m_nextCheckpoint = 0;
    int m_blinkFrame = 0;
    int m_restarts = 0;
    bool m_ending = false;
};

#include "training/CQelBMazeTrainerCtrl.h"

#include "card/Card.h"
#include "data/CQelTraining.h"
#include "port/Canvas.h"
#include "port/MessageBox.h"
#include "port/Random.h"
#include "port/StringTable.h"
#include "services/BeepThread.h"
#include "services/SoundNumbers.h"
#include "training/CountdownModel.h"

#include <algorithm>
#include <optional>

// kelvo-translations: MazeTrainerForm _Maze

namespace {

constexpr int kBallWidth = MazePictures::kBallSize.width();
constexpr int kBallHeight = MazePictures::kBallSize.height();
// The ball's box as it is painted over: 36 x 33 from its top-left corner.
constexpr int kBoxWidth = 36;
constexpr int kBoxHeight = 33;
// The probes: rows y - 1 and y + 35 over the box's whole width, columns x - 1 and x + 38 over 35 rows
// (the box's height and two more).
constexpr int kProbeColumns = kBoxWidth;
constexpr int kProbeRows = 35;
constexpr int kProbeBelow = 35;
constexpr int kProbeRight = 38;
// The three passes of a sample: the lean (mm) beyond which the ball moves one pixel, for x and y.
constexpr int kPassThresholds[3][2] = {{30, 20}, {50, 40}, {70, 60}};
constexpr int kAnimationSteps = 9;
constexpr int kBlinkFrames = 5;
constexpr int kClockOff = 1000;
constexpr const char* kStoppedClock = "00:00";
// The points of the ball tested against the next checkpoint's cell.
constexpr QPoint kCheckpointProbes[4] = {{23, 23}, {1, 1}, {23, 1}, {1, 23}};

} // namespace

std::uint32_t& CQelBMazeTrainerCtrl::LastSecondStamp()
{
    static std::uint32_t stamp = 0;
    return stamp;
}

int CQelBMazeTrainerCtrl::TurnedCorner(int corner, bool flip)
{
    static const int flipped[4] = {2, 3, 0, 1};
    static const int mirrored[4] = {1, 0, 3, 2};
    if (corner < 0 || corner > 3)
        return corner;
    return flip ? flipped[corner] : mirrored[corner];
}

int CQelBMazeTrainerCtrl::FacingOf(bool up, bool down, bool left, bool right, int current)
{
    if (up && left)
        return 11;
    if (up && right)
        return 13;
    if (down && right)
        return 15;
    if (down && left)
        return 9;
    if (up)
        return 1;
    if (down)
        return 3;
    if (left)
        return 5;
    if (right)
        return 7;
    return current;
}

CQelBMazeTrainerCtrl::CQelBMazeTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                           CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                           std::uint8_t fromCard, const TrainerEnvironment& environment,
                                           MazeWindowFactory* windows)
    : CQelBBaseTrainerCtrl(dataManager, person, settingsCtrl, beepThread, fromCard, environment),
      m_pictures(&MazePictures::Painted())
{
    MazeWindowFactory& factory = windows ? *windows : qtMazeWindows();
    SetDuration(kMeasurementSeconds);

    m_gameView = factory.CreateGameWindow(*this, kMeasurementSeconds);
    m_gameView->SetTitle(GameTitle(Translate(QString::fromLatin1(kWindowName), QStringLiteral("_Maze"))));

    m_settingsView = factory.CreateSettingsWindow(*this);

    // The pictures have the maze control's size as laid out, which holds the drawn maze with its border;
    // the control scales them to whatever size the window gives it.
    m_mazePicture = QImage(m_imageWidth, m_imageHeight, QImage::Format_RGB32);
    m_mazePicture.fill(Qt::white);

    NewMaze(&m_mazePicture);
    ShowGameStatistics();

    if (!IsFreeGame()) {
        ApplyCardPresets();
        m_gameView->HideSettingsPicture();
    }
}

CQelBMazeTrainerCtrl::~CQelBMazeTrainerCtrl()
{
    // The windows go first: they hold this controller and show its frame picture.
    m_settingsView.reset();
    m_gameView.reset();
}

void CQelBMazeTrainerCtrl::ApplyCardPresets()
{
    // The maze is built after the card lock is released, so the card thread never waits for it.
    const std::optional<Training> exercise = CurrentCardExercise();
    if (!exercise)
        return;
    if (exercise->Size == 0) {
        m_settingsView->SelectSize(false);
    } else if (exercise->Size == 1) {
        m_settingsView->SelectSize(true);
        NewMaze(&m_mazePicture);
    }
}

QString CQelBMazeTrainerCtrl::Translate(const QString& window, const QString& key)
{
    return GetDialogs().Text(window, key);
}

CQelBMazeTrainerCtrl::Statistics CQelBMazeTrainerCtrl::StatisticsArgs() const
{
    const QString n = QString::number(m_model.GetMaze()->GetRows());
    const QString size = n + QLatin1Char('x') + n;
    return {port::LoadStr(kStringMaze) + QLatin1Char(' ') + size, size};
}

bool CQelBMazeTrainerCtrl::ShowGameStatistics()
{
    const Statistics s = StatisticsArgs();
    return ShowStatistics(s.type, QString(), QString(), s.size, QStringLiteral("min:s"));
}

// ---- the maze and its pictures

void CQelBMazeTrainerCtrl::NewMaze(QImage* canvas)
{
    GetDialogs().SetCursor(TrainerDialogs::Cursor::Busy);
    port::randomize(GetClock());
    try {
        // The corner is set from code: the settings window's change handler does not run in between.
        m_settingsView->SetCorner(port::random(4));
        if (m_settingsView->IsSmallMaze())
            m_model.CreateGrid(kSmallMaze);
        else if (m_settingsView->IsBigMaze())
            m_model.CreateGrid(kBigMaze);
        m_model.Generate();
        m_model.SetCanvas(canvas);
        m_model.Draw(CQelMazeCtrl::kDrawWidth, CQelMazeCtrl::kDrawHeight);
        Redraw();
    } catch (const std::exception& e) {
        GetDialogs().SetCursor(TrainerDialogs::Cursor::Default);
        port::MessageSink& sink = GetMessages() ? *GetMessages() : port::messageSink();
        sink.show(QString::fromLocal8Bit(e.what()), port::LoadStr(kStringGeneratingError), port::MessageIcon::None);
    }
}

void CQelBMazeTrainerCtrl::Regenerate()
{
    NewMaze(&m_mazePicture);
    Redraw();
}

void CQelBMazeTrainerCtrl::Redraw()
{
    ShowGameStatistics();
    const int corner = m_settingsView->Corner();
    const int w = m_imageWidth, h = m_imageHeight;
    struct Placement {
        QPoint start, goal;
        int facing;
    };
    // The ball starts facing into the maze: right from the left corners, left from the right ones.
    const Placement placements[4] = {
        {{3, 3}, {845, 673}, 7},
        {{w - 40, 3}, {2, 673}, 5},
        {{3, h - 40}, {845, 2}, 7},
        {{w - 40, h - 40}, {2, 2}, 5},
    };
    if (corner >= 0 && corner <= 3) {
        m_start = placements[corner].start;
        m_goal = placements[corner].goal;
        m_facing = placements[corner].facing;
    }
    m_ball = m_start;
    GetDialogs().SetCursor(TrainerDialogs::Cursor::Default);
    m_nextCheckpoint = 0;
    BuildFrame();
}

void CQelBMazeTrainerCtrl::BuildFrame()
{
    m_model.GetMaze()->SetStartingCorner(m_settingsView->Corner());
    ShowCheckpoints(false);
    m_model.ComputePath();
    ShowCheckpoints(m_settingsView->CheckpointsShown());

    m_framePicture = m_mazePicture.copy();
    const std::vector<QImage>& balls = m_pictures->balls;
    const int ball = BallPicture();
    port::canvasDraw(m_framePicture, m_goal.x(), m_goal.y(), m_pictures->goal.front());
    if (ball >= 0 && std::size_t(ball) < balls.size())
        port::canvasDraw(m_framePicture, m_ball.x(), m_ball.y(), balls[std::size_t(ball)]);
    if (m_gameView)
        m_gameView->ShowMazePicture(&m_framePicture);
}

void CQelBMazeTrainerCtrl::ShowCheckpoints(bool show)
{
    if (show)
        m_model.DrawCheckpoints(m_pictures->checkpoints, 0);
    else
        m_model.ClearCheckpoints();
}

void CQelBMazeTrainerCtrl::FlipMirror(bool flip)
{
    m_settingsView->SetCorner(TurnedCorner(m_settingsView->Corner(), flip));
    m_model.FlipMirror(flip);
    m_model.Draw(CQelMazeCtrl::kDrawWidth, CQelMazeCtrl::kDrawHeight);
    Redraw();
}

void CQelBMazeTrainerCtrl::PaintWhite(int left, int top, int right, int bottom)
{
    port::canvasFill(m_framePicture, left, top, right, bottom, Qt::white);
    const QRect area = port::canvasRect(left, top, right, bottom).intersected(m_framePicture.rect());
    if (m_gameView && !area.isEmpty())
        m_gameView->UpdateMazeArea(area);
}

void CQelBMazeTrainerCtrl::DrawOnFrame(const std::vector<QImage>& list, int index, QPoint at)
{
    // A picture number outside the list draws nothing.
    if (index < 0 || std::size_t(index) >= list.size())
        return;
    const QRect area = port::canvasDraw(m_framePicture, at.x(), at.y(), list[std::size_t(index)]);
    if (m_gameView && !area.isEmpty())
        m_gameView->UpdateMazeArea(area);
}

// ---- walls, goal and checkpoints

void CQelBMazeTrainerCtrl::GetFreeDirections(bool& left, bool& right, bool& up, bool& down)
{
    left = right = up = down = true;
    const int x = m_ball.x(), y = m_ball.y();
    auto probe = [&](int px, int py, bool& free) {
        const QRgb colour = port::canvasPixel(m_framePicture, px, py);
        if (colour == port::kCanvasWhite)
            return;
        free = false;
        if (colour != port::kCanvasBlack)
            m_goalReached = true;
    };
    for (int i = 0; i < kProbeColumns; ++i) {
        probe(x + i, y + kProbeBelow, down);
        probe(x + i, y - 1, up);
    }
    for (int i = 0; i < kProbeRows; ++i) {
        probe(x + kProbeRight, y + i, right);
        probe(x - 1, y + i, left);
    }
}

bool CQelBMazeTrainerCtrl::StepKeepsBallOffWalls(int dx, int dy) const
{
    // The box was clear before the step, so only the column or row it steps into is read. Walls are the
    // black pixels of the maze picture; outside the picture is wall too.
    const int x = m_ball.x() + dx, y = m_ball.y() + dy;
    const bool across = dx != 0;
    const int count = across ? kBoxHeight : kBoxWidth;
    for (int i = 0; i < count; ++i) {
        const int px = across ? (dx > 0 ? x + kBoxWidth - 1 : x) : x + i;
        const int py = across ? y + i : (dy > 0 ? y + kBoxHeight - 1 : y);
        if (port::canvasPixel(m_mazePicture, px, py) == port::kCanvasBlack)
            return false;
    }
    return true;
}

void CQelBMazeTrainerCtrl::CheckCheckpoint(int x, int y)
{
    const int n = m_model.GetMaze()->GetRows();
    if (n <= 0)
        return; // no grid yet
    const std::vector<int>& path = m_model.GetPath();
    const std::size_t entry = CQelMazeCtrl::CheckpointEntry(m_nextCheckpoint);
    if (path.size() <= entry)
        return;
    const int cw = CQelMazeCtrl::kDrawWidth / n, ch = CQelMazeCtrl::kDrawHeight / n;
    const int cell = path[entry];
    const int left = (cell % n) * cw, top = (cell / n) * ch;
    const bool inside = std::any_of(std::begin(kCheckpointProbes), std::end(kCheckpointProbes), [&](QPoint p) {
        const int px = x + p.x(), py = y + p.y();
        return px >= left && px <= left + cw && py >= top && py <= top + ch;
    });
    if (!inside)
        return;
    const QPoint origin = m_model.CellOrigin(cell);
    const int margin = CQelMazeCtrl::kCheckpointMargin;
    PaintWhite(origin.x() + margin, origin.y() + margin, origin.x() + cw - margin, origin.y() + ch - margin);
    ++m_nextCheckpoint;
    m_blinkFrame = 0;
}

void CQelBMazeTrainerCtrl::BlinkCheckpoint()
{
    if (++m_blinkFrame >= kBlinkFrames)
        m_blinkFrame = 0;
    const std::vector<int>& path = m_model.GetPath();
    const std::size_t entry = CQelMazeCtrl::CheckpointEntry(m_nextCheckpoint);
    if (path.size() <= entry)
        return;
    const QPoint at = m_model.CheckpointPosition(path[entry], MazePictures::kCheckpointSize);
    PaintWhite(at.x(), at.y(), at.x() + MazePictures::kCheckpointSize.width(),
               at.y() + MazePictures::kCheckpointSize.height());
    DrawOnFrame(m_pictures->checkpoints, m_blinkFrame, at);
}

// ---- the game's operations

void CQelBMazeTrainerCtrl::OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running)
{
    PaintWhite(m_ball.x(), m_ball.y(), m_ball.x() + kBoxWidth, m_ball.y() + kBoxHeight);

    bool movedUp = false, movedDown = false, movedLeft = false, movedRight = false;
    if (running) {
        for (int pass = 0; pass < 3; ++pass) {
            const int tx = kPassThresholds[pass][0], ty = kPassThresholds[pass][1];
            bool left = false, right = false, up = false, down = false;
            GetFreeDirections(left, right, up, down);
            const bool first = pass == 0;
            // The probes look at the sides; a step across and a step along may together reach round a
            // wall's end at a corner, so each step is taken only when the box it leads to is off the
            // walls, the sideways one first.
            const int dx = (x > tx && right) ? 1 : (x < -tx && left) ? -1 : 0;
            const int dy = (y > ty && up) ? -1 : (y < -ty && down) ? 1 : 0;
            if (dx != 0 && StepKeepsBallOffWalls(dx, 0)) {
                m_ball.rx() += dx;
                (dx > 0 ? movedRight : movedLeft) |= first;
            }
            if (dy != 0 && StepKeepsBallOffWalls(0, dy)) {
                m_ball.ry() += dy;
                (dy < 0 ? movedUp : movedDown) |= first;
            }
            CheckCheckpoint(m_ball.x(), m_ball.y());
        }
    }

    PaintWhite(m_goal.x(), m_goal.y(), m_goal.x() + kBoxWidth, m_goal.y() + kBoxHeight);
    if (movedUp || movedDown || movedLeft || movedRight) {
        if (++m_step > kAnimationSteps)
            m_step = 1;
    }
    m_facing = FacingOf(movedUp, movedDown, movedLeft, movedRight, m_facing);
    DrawOnFrame(m_pictures->balls, BallPicture(), m_ball);
    DrawOnFrame(m_pictures->goal, 0, m_goal);

    if (!running)
        return;
    if (m_gameView)
        m_gameView->SetSettingsEnabled(false);
    if (m_settingsView)
        m_settingsView->SetControlsEnabled(false);
    ShowClockTick(static_cast<std::uint32_t>(elapsedMs));
    EndWhenGoalReached();
}

void CQelBMazeTrainerCtrl::ShowClockTick(std::uint32_t timeMs)
{
    std::uint32_t& stamp = LastSecondStamp();
    if (std::uint32_t(timeMs - stamp) < std::uint32_t(kClockOff))
        return;
    // A clock that went back while the panel shows a running game: the measurement restarted.
    if (timeMs < stamp && m_gameView && m_gameView->ClockText() != QLatin1String(kStoppedClock))
        ++m_restarts;
    stamp = timeMs - timeMs % 1000u;
    const std::uint16_t seconds = static_cast<std::uint16_t>(timeMs / 1000u + std::uint32_t(m_restarts) * kMeasurementSeconds);
    if (m_gameView)
        m_gameView->ShowClock(CountdownTimeText(seconds));
    m_elapsedSeconds = seconds;
    if (m_settingsView && m_settingsView->CheckpointsShown())
        BlinkCheckpoint();
}

void CQelBMazeTrainerCtrl::EndWhenGoalReached()
{
    // The end sequence runs once: it resets the game (which clears goal reached) before it returns, and
    // a step that arrives while its windows are open does not start it again.
    if (!m_goalReached || m_ending)
        return;
    m_ending = true;
    const Statistics s = StatisticsArgs();
    try {
        EndGame(s.type, QString(), QString(), s.size, QStringLiteral("min:s"));
    } catch (...) {
        m_ending = false;
        throw;
    }
    m_ending = false;
}

void CQelBMazeTrainerCtrl::Restart()
{
    StopMeasurement();
    if (m_gameView) {
        m_gameView->SetStartEnabled(true);
        m_gameView->SetSettingsEnabled(true);
    }
    if (m_settingsView)
        m_settingsView->SetControlsEnabled(true);
    SetRunning(false);
    SetContinuous(false);
    if (m_gameView)
        m_gameView->StopCountdown();
    m_goalReached = false;

    PaintWhite(m_ball.x(), m_ball.y(), m_ball.x() + kBoxWidth, m_ball.y() + kBoxHeight);
    m_ball = m_start;
    m_restarts = 0;
    BuildFrame();
    m_nextCheckpoint = 0;
}

void CQelBMazeTrainerCtrl::ShowBalance(std::int32_t x, std::int32_t y)
{
    if (m_gameView)
        m_gameView->Trainer().ShowBalance(x, y);
}

QString CQelBMazeTrainerCtrl::GetTrainingType()
{
    const CQelMaze& maze = *m_model.GetMaze();
    return QStringLiteral("Maze %1x%2").arg(maze.GetRows()).arg(maze.GetColumns());
}

void CQelBMazeTrainerCtrl::ShowSettings()
{
    if (m_settingsView)
        m_settingsView->ShowModal();
}

void CQelBMazeTrainerCtrl::FillResult(CQelTraining* training)
{
    if (!training)
        return;
    training->SetResult(m_elapsedSeconds);
    training->SetDuration(0);
    training->SetSpeed(QString());
    training->SetSettings(QStringLiteral("0"));
    training->SetData({});
}

TrainerView* CQelBMazeTrainerCtrl::GetForm()
{
    return m_gameView ? &m_gameView->Trainer() : nullptr;
}

FinishedGame CQelBMazeTrainerCtrl::FinishedGameStatistics()
{
    const bool big = m_model.GetMaze() && m_model.GetMaze()->GetRows() == 15;
    return {FinishedGame::Kind::Maze, double(m_elapsedSeconds), big, m_nextCheckpoint};
}

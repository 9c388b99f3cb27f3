/*
 * Paints the four round button pictures and builds the full-screen game window that every game
 * shares: header, left panel, right panel with the top-10 list, balance cross and time panel, and
 * a bottom row of tappable pictures. Tapping the start picture begins a countdown. A repeating 100
 * ms prepare timer feeds CountdownModel, and each Step it returns updates the countdown form and
 * the time panel until the model reports that the game starts. The controller then begins
 * measurement. The start picture's handler switches between run and stop, and ResetGame switches
 * it back. Every close goes through done(), which stops the timer and waits for the fade-out.
 */
#include "training/forms/TBaseTrainerForm.h"

#include "port/MessageBox.h"
#include "port/StringTable.h"
#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "training/CQelBBaseTrainerCtrl.h"
#include "data/CQelTraining.h"
#include "training/forms/FormParts.h"
#include "training/forms/TCountdownForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <climits>

// kelvo-translations: BaseTrainerForm _Go _Stop
namespace {

const QColor kLightBlue(0xBE, 0xDC, 0xFF); // colour value 16768190 (0xFFDCBE, blue-green-red)

// The top-scores panel: its rows' text labels start 8 pixels in and may reach across to its other edge,
// since a row's text ("Checkpoints passed:") can be wider than the room left of the right-aligned score.
constexpr int kTopPanelWidth = 225;
constexpr int kTopLabelLeft = 8;
// The label is 225 − 16 = 209 px wide and spans 8–217, so it overlaps the right-aligned score
// label at 111–211.
constexpr int kTopLabelWidth = kTopPanelWidth - 2 * kTopLabelLeft;

using formparts::label;
using formparts::panel;

// A TouchImage does nothing when tapped until the window gives it a handler with setHandler.
TouchImage* picture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pixmap)
{
    auto* image = new TouchImage(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(geometry);
    image->setPixmap(pixmap);
    image->setAlignment(Qt::AlignCenter);
    return image;
}

// A transparent fill lets the panel colour show around the painted round shapes.
QPixmap canvas(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

namespace trainerpictures {

// At size 140 the circle is inset 7 px (126×126) with a pen width of 140/30. The triangle points
// are (53.2, 39.2), (103.6, 70) and (53.2, 100.8).
QPixmap Start(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2E, 0xA0, 0x43));
    p.setPen(QPen(QColor(0x1B, 0x6B, 0x2A), size / 30.0));
    p.drawEllipse(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9));
    QPainterPath tri;
    tri.moveTo(size * 0.38, size * 0.28);
    tri.lineTo(size * 0.74, size * 0.5);
    tri.lineTo(size * 0.38, size * 0.72);
    tri.closeSubpath();
    p.fillPath(tri, Qt::white);
    return pm;
}

QPixmap Settings(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x60, 0x70));
    // The painter rotates 45° after each tooth, and 8 × 45° is a full turn. Each tooth spans from
    // 0.45·size to 0.25·size above the centre, so it overlaps the 0.32·size body and sticks out
    // past it. At size 140 a tooth is 19.6×28 and reaches 63 px from the centre.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-size * 0.07, -size * 0.45, size * 0.14, size * 0.2));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), size * 0.32, size * 0.32);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), size * 0.13, size * 0.13);
    return pm;
}

QPixmap Close(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xC8, 0x30, 0x30));
    p.setPen(QPen(QColor(0x80, 0x18, 0x18), size / 30.0));
    p.drawEllipse(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9));
    // The cross is stroked with a round-capped pen a tenth of the size wide (14 px at size 140).
    p.setPen(QPen(Qt::white, size * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.32, size * 0.32), QPointF(size * 0.68, size * 0.68));
    p.drawLine(QPointF(size * 0.68, size * 0.32), QPointF(size * 0.32, size * 0.68));
    return pm;
}

QPixmap Help(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x30, 0x70, 0xC0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
    QFont font(QStringLiteral("Carlito"));
    // The "?" glyph is half the picture size in pixels, so 40 px in the 80-px help picture.
    font.setPixelSize(size / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

} // namespace trainerpictures

TBaseTrainerForm::TBaseTrainerForm(QWidget* owner, CQelBBaseTrainerCtrl* controller, int durationSeconds,
                                   const QString& windowName, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint), m_controller(controller), m_duration(durationSeconds)
{
    setObjectName(windowName);
    // The design size is the minimum and 1280×1024 the maximum. Any size in between is handled by
    // LayoutPanels through resizeEvent.
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumSize(1280, 1024);
    QFont font(QStringLiteral("Carlito"));
    setFont(font);

    // 988 − 83 − 188 = 717 px of height for the side panels.
    const int middleHeight = kClientHeight - kHeaderHeight - kBottomHeight;

    // Header with the game title and the help picture at its right end.
    m_headerPanel = label(this, "HeaderPanel", QString(), QRect(0, 0, kClientWidth, kHeaderHeight), 36, true,
                          Qt::AlignCenter);
    m_headerPanel->setAutoFillBackground(true);
    QPalette headerPal = m_headerPanel->palette();
    headerPal.setColor(QPalette::Window, kLightBlue);
    m_headerPanel->setPalette(headerPal);
    // The help picture is painted at 80 px and centred in an 85-px box at the right end of the
    // header. The resize keeps its height inside the 83-px header.
    m_helpImage = picture(m_headerPanel, "HelpImage", QRect(kClientWidth - 85, 0, 85, 85), trainerpictures::Help(80));
    m_helpImage->resize(85, kHeaderHeight);

    m_leftPanel = panel(this, "LeftPanel", QRect(0, kHeaderHeight, kLeftWidth, middleHeight), palette().color(QPalette::Window));
    m_fpsLabel = label(m_leftPanel, "FpsLabel", QStringLiteral("FPS:"), QRect(4, 8, kLeftWidth - 8, 24), 14);
    // The FPS label stays hidden until the first ShowFrameRate call.
    m_fpsLabel->hide();

    m_rightPanel = panel(this, "RightPanel", QRect(kClientWidth - kRightWidth, kHeaderHeight, kRightWidth, middleHeight),
                         kLightBlue);
    m_topScoresLabel = label(m_rightPanel, "TopScoresLabel", QStringLiteral("TOP SCORES"), QRect(44, 8, 225, 30), 24, true);
    // The black back panel is created first and offset by 8 px, so the white top panel covers it
    // except for an 8-px shadow.
    m_topBackPanel = panel(m_rightPanel, "TopBackPanel", QRect(52, 52, kTopPanelWidth, 257), Qt::black);
    m_topPanel = panel(m_rightPanel, "TopPanel", QRect(44, 44, kTopPanelWidth, 257), Qt::white);
    for (int i = 0; i < 10; ++i) {
        // The rows are 24 px apart starting at 8. Row 10 sits at y = 224 and ends at 246, inside
        // the 257-px panel.
        const int y = 8 + 24 * i;
        m_topLabels[i] = label(m_topPanel, QStringLiteral("Top%1Label").arg(i + 1).toLatin1().constData(),
                               QStringLiteral("%1.").arg(i + 1), QRect(kTopLabelLeft, y, kTopLabelWidth, 22), 16);
        m_scoreLabels[i] = label(m_topPanel, QStringLiteral("Score%1Label").arg(i + 1).toLatin1().constData(), QString(),
                                 QRect(111, y, 100, 22), 16, false, Qt::AlignRight | Qt::AlignVCenter);
    }

    // The balance cross.
    m_circleShape = new QWidget(m_rightPanel);
    m_circleShape->setObjectName(QStringLiteral("CircleShape"));
    // The 169-px circle has an 84-px border radius, so it draws as a disc centred near (152, 420).
    // The 17-px centre square at 144–161, 412–429 sits in its middle.
    m_circleShape->setGeometry(68, 336, 169, 169);
    m_circleShape->setStyleSheet(QStringLiteral("background-color: white; border: 2px solid black; border-radius: 84px;"));
    m_centerShape = panel(m_rightPanel, "CenterShape", QRect(144, 412, 17, 17), Qt::gray);
    const QColor bar(0x20, 0x60, 0xD0);
    // The four bars start at zero length on the edges of the centre square. ShowBalance grows them
    // outward.
    m_upShape = panel(m_rightPanel, "UpShape", QRect(144, 413, 17, 0), bar);
    m_downShape = panel(m_rightPanel, "DownShape", QRect(144, 428, 17, 0), bar);
    m_leftShape = panel(m_rightPanel, "LeftShape", QRect(145, 412, 0, 17), bar);
    m_rightShape = panel(m_rightPanel, "RightShape", QRect(160, 412, 0, 17), bar);

    m_timeLabel = label(m_rightPanel, "TimeLabel", QStringLiteral("TIME"), QRect(44, 530, 225, 30), 24, true);
    // Panel1 is the 8-px offset shadow behind the time panel. "00:05" is shown only until
    // ResetGame or a countdown tick writes the time.
    m_panel1 = panel(m_rightPanel, "Panel1", QRect(52, 572, 225, 57), Qt::black);
    m_timePanel = label(m_rightPanel, "timePanel", QStringLiteral("00:05"), QRect(44, 564, 225, 57), 32, true,
                        Qt::AlignCenter);
    m_timePanel->setAutoFillBackground(true);
    QPalette timePal = m_timePanel->palette();
    timePal.setColor(QPalette::Window, Qt::white);
    m_timePanel->setPalette(timePal);

    m_bottomPanel = panel(this, "BottomPanel", QRect(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight),
                          palette().color(QPalette::Window));
    // The three pictures sit 260 px apart at x = 300, 560 and 820, each with its caption just
    // below at y = 155.
    m_startImage = picture(m_bottomPanel, "StartImage", QRect(300, 8, 145, 145), trainerpictures::Start(140));
    m_startLabel = label(m_bottomPanel, "StartLabel", QStringLiteral("START"), QRect(300, 155, 145, 28), 22, true, Qt::AlignCenter);
    m_settingsImage = picture(m_bottomPanel, "SettingsImage", QRect(560, 8, 145, 145), trainerpictures::Settings(140));
    m_settingsLabel = label(m_bottomPanel, "SettingsLabel", QStringLiteral("SETTINGS"), QRect(560, 155, 145, 28), 22, true,
                            Qt::AlignCenter);
    m_closeImage = picture(m_bottomPanel, "CloseImage", QRect(820, 8, 145, 145), trainerpictures::Close(140));
    m_closeLabel = label(m_bottomPanel, "CloseLabel", QStringLiteral("CLOSE"), QRect(820, 155, 145, 28), 22, true,
                         Qt::AlignCenter);

    // The start handler is swapped between RunToolButtonClick and StopToolButtonClick as the game
    // starts and resets.
    m_startImage->setHandler([this] { RunToolButtonClick(); });
    m_settingsImage->setHandler([this] {
        if (m_controller)
            m_controller->ShowSettings();
    });
    m_closeImage->setHandler([this] { CancelToolButtonClick(); });

    PlaceOnScreen();
    // The fade is created after PlaceOnScreen, once the window has its final geometry.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::Window, this, CQelSettings::GetInstance().CheckScreenWidth(), timers);

    // The prepare timer repeats every 100 ms and stays stopped until the start picture is tapped.
    m_prepareTimer = timers.create();
    m_prepareTimer->setSingleShot(false);
    m_prepareTimer->setInterval(kPrepareIntervalMs);
    m_prepareTimer->setCallback([this] { PrepareTimerTimer(); });
    m_prepareTimer->stop();
    m_startImage->setEnabled(true);
    m_placement = 0;
    // The countdown form is a child of this window and stays hidden until the first tick shows it.
    m_countdownForm = new TCountdownForm(this);
    m_countdownForm->hide();
    // This call runs inside the base constructor, so it reaches TBaseTrainerForm::Translate, never
    // a derived override. A game window has to translate its own labels again.
    Translate();
}

TBaseTrainerForm::~TBaseTrainerForm()
{
    // Deleting the countdown form also removes it from this window's children, so Qt does not
    // delete it a second time.
    m_controller = nullptr;
    m_prepareTimer->stop();
    delete m_countdownForm;
    m_countdownForm = nullptr;
}

void TBaseTrainerForm::PlaceOnScreen()
{
    // The window covers the screen's work area within its size limits, centred on it; black beside it.
    port::fitToScreen(*this);
    port::coverScreenBehind(*this);
}

TBaseTrainerForm::ScorePanel TBaseTrainerForm::AddScorePanel(const char* titleName, const QString& title,
                                                              const char* shadowName, const char* valueName)
{
    ScorePanel p;
    // The score panel takes the old place of the time title and panel, 4 px further left. The time
    // widgets then move about 100 px down, so this is meant to be called once, after construction.
    p.title = label(m_rightPanel, titleName, title, QRect(40, 516, 225, 30));
    p.title->setFont(m_timeLabel->font());
    p.shadow = panel(m_rightPanel, shadowName, QRect(48, 560, 225, 57), Qt::black);
    p.value = label(m_rightPanel, valueName, QString(), QRect(40, 552, 225, 57), 32, true, Qt::AlignCenter);
    p.value->setAutoFillBackground(true);
    QPalette pal = p.value->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    p.value->setPalette(pal);
    m_timeLabel->setGeometry(40, 632, 225, 30);
    m_panel1->setGeometry(48, 676, 225, 57);
    m_timePanel->setGeometry(40, 668, 225, 57);
    // Raising the time panel keeps it above Panel1 at its new position.
    m_timePanel->raise();
    return p;
}

void TBaseTrainerForm::PlayClick() const
{
    if (m_controller && m_controller->GetBeepThread())
        m_controller->GetBeepThread()->Play(sound::Click);
}

QRect TBaseTrainerForm::PlayingArea() const
{
    // At the design size this is x 64, y 83, width 888 (1264−64−312), height 717.
    return QRect(kLeftWidth, kHeaderHeight, width() - kLeftWidth - kRightWidth,
                 height() - kHeaderHeight - kBottomHeight);
}

void TBaseTrainerForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutPanels();
}

void TBaseTrainerForm::LayoutPanels()
{
    const QRect area = PlayingArea();
    m_headerPanel->setGeometry(0, 0, width(), kHeaderHeight);
    // The help picture is moved by its own 85-px width, so it stays flush with the right edge at
    // any window width.
    m_helpImage->move(width() - m_helpImage->width(), 0);
    m_leftPanel->setGeometry(0, kHeaderHeight, kLeftWidth, area.height());
    m_rightPanel->setGeometry(width() - kRightWidth, kHeaderHeight, kRightWidth, area.height());
    m_bottomPanel->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
}

QString TBaseTrainerForm::Text(const QString& key) const
{
    // The section is the window's object name, for example "ChaseTrainerForm". Without a
    // controller every text is empty.
    return m_controller ? m_controller->GetDialogs().Text(objectName(), key) : QString();
}

void TBaseTrainerForm::SetTitle(const QString& title)
{
    m_headerPanel->setText(title);
}

void TBaseTrainerForm::Translate()
{
    if (!m_controller)
        return;
    // Each label's object name doubles as its key in the language file.
    for (QLabel* l : {m_startLabel, m_settingsLabel, m_closeLabel, m_topScoresLabel, m_timeLabel})
        l->setText(Text(l->objectName()));
    // HeaderPanel's caption is the game title, which the controller sets after the window is built.
    if (m_headerPanel->text().isEmpty())
        m_headerPanel->setText(Text(QStringLiteral("HeaderPanel")));
}

int TBaseTrainerForm::RunModal()
{
    // The window is maximised before exec() blocks, and exec() returns the value later passed to
    // done.
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TBaseTrainerForm::CloseWindow()
{
    // Result 2 is the same cancel result that the close picture and Escape produce.
    done(2);
}

void TBaseTrainerForm::done(int result)
{
    if (!m_closing) {
        m_closing = true;
        // Stopping the timer first means no countdown tick runs while FormClose waits for the
        // fade.
        m_prepareTimer->stop();
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TBaseTrainerForm::FormClose()
{
    m_fade->FadeOutAndWait();
}

void TBaseTrainerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TBaseTrainerForm::FormShow()
{
    if (FadesIn())
        m_fade->StartFadeIn();
    DrawOnShow();
    if (!m_controller)
        return;
    // A true return from StartMeasurement ends the method; otherwise ConnectPlatform is tried
    // next. The error box appears only when both return false.
    if (m_controller->StartMeasurement())
        return;
    if (m_controller->ConnectPlatform(true, false, false, true))
        return;
    port::showErrorBox(port::LoadStr(port::IDS_CANNOT_START_SCAN), m_controller->GetMessages());
}

void TBaseTrainerForm::ShowBalance(int x, int y)
{
    int right = 0, left = 0, up = 0, down = 0;
    // Positive x grows the right bar and negative x the left bar; y works the same way for up and
    // down. INT_MIN is mapped straight to the maximum because negating it would overflow. For
    // example, x = −30 and y = 100 give a 30-px left bar and an up bar clamped to 76, whose top
    // moves to 413 − 76 = 337.
    if (x >= 0)
        right = x;
    else
        left = x == INT_MIN ? kBarMax : -x;
    if (y >= 0)
        up = y;
    else
        down = y == INT_MIN ? kBarMax : -y;
    right = std::min(right, kBarMax);
    left = std::min(left, kBarMax);
    up = std::min(up, kBarMax);
    down = std::min(down, kBarMax);
    m_downShape->setGeometry(144, 428, 17, down);
    m_upShape->setGeometry(144, 413 - up, 17, up);
    m_leftShape->setGeometry(145 - left, 412, left, 17);
    m_rightShape->setGeometry(160, 412, right, 17);
}

void TBaseTrainerForm::ShowFrameRate(const QString& caption)
{
    // The FPS label appears on the first call and then stays visible.
    if (!m_fpsLabel->isVisible())
        m_fpsLabel->show();
    m_fpsLabel->setText(caption);
}

void TBaseTrainerForm::SimpleFinishedTitle()
{
    try {
        if (!m_controller)
            return;
        // The result is rounded to the nearest value, unlike the truncated number in TResultForm.
        m_controller->GetDialogs().ShowTrainingResult(m_controller->ResultText(ResultRounding::Nearest));
    } catch (const std::exception&) {
        port::showPlainMessage(QStringLiteral("Error in TBaseTrainerForm::SimpleFinishedTitle()"),
                               m_controller ? m_controller->GetMessages() : nullptr);
    }
}

void TBaseTrainerForm::ResetGame()
{
    // No game runs after a reset, whether a tap stopped it or it ended by itself: the start picture
    // starts the next one, and help and settings can be opened again.
    m_helpImage->setEnabled(true);
    m_settingsImage->setEnabled(true);
    m_startImage->setHandler([this] { RunToolButtonClick(); });
    m_startLabel->setText(Text(QStringLiteral("StartLabel")));
    // The countdown is reset before the controller restarts, so the time panel shows the reset
    // value.
    m_countdown.Reset();
    if (m_controller)
        m_controller->Restart();
    m_timePanel->setText(CountdownTimeText(m_countdown.Value()));
    // The panel counts down again: its caption names the time, not what a game showed there (Tennis's
    // balls left).
    if (m_controller)
        m_timeLabel->setText(Text(m_timeLabel->objectName()));
}

void TBaseTrainerForm::SetTopRow(int row, const QString& text, const QString& score)
{
    // Rows are numbered 1–10; any other row is ignored.
    if (row < 1 || row > 10)
        return;
    m_topLabels[row - 1]->setText(text);
    m_scoreLabels[row - 1]->setText(score);
}

void TBaseTrainerForm::RunToolButtonClick()
{
    PlayClick();
    // The model is started before the timer, so the first tick sees a running countdown. Help and
    // settings stay disabled until ResetGame.
    m_countdown.Start();
    m_prepareTimer->start();
    m_helpImage->setEnabled(false);
    m_settingsImage->setEnabled(false);
    m_startImage->setHandler([this] { StopToolButtonClick(); });
    // "_Stop" comes from the shared base section, not from this window's section.
    m_startLabel->setText(m_controller ? m_controller->GetDialogs().Text(QString::fromLatin1(CQelBBaseTrainerCtrl::kBaseSection),
                                                                         QStringLiteral("_Stop"))
                                       : QString());
}

void TBaseTrainerForm::StopToolButtonClick()
{
    // Stopping the timer before hiding the form means no late tick shows the form again.
    m_prepareTimer->stop();
    m_countdownForm->hide();
    ResetGame();
}

void TBaseTrainerForm::reject()
{
    CancelToolButtonClick();
}

void TBaseTrainerForm::CancelToolButtonClick()
{
    PlayClick();
    m_prepareTimer->stop();
    // The countdown form is closed first, then done(2) stops the timer and fades out.
    m_countdownForm->close();
    done(2);
}

void TBaseTrainerForm::PrepareTimerTimer()
{
    const QString goText = m_controller ? m_controller->GetDialogs().Text(
                                              QString::fromLatin1(CQelBBaseTrainerCtrl::kBaseSection), QStringLiteral("_Go"))
                                        : QString();
    // Tick turns the elapsed time into one Step: an optional new label text, a font reduction, the
    // time text and whether the game starts.
    const CountdownModel::Step step = m_countdown.Tick(goText);
    m_countdownForm->Fade();
    QLabel* go = m_countdownForm->GoLabel();
    if (step.label)
        go->setText(*step.label);
    if (step.fontReduction > 0) {
        QFont font = go->font();
        // The label's size is kept in pixels; a point is taken as a pixel here.
        font.setPixelSize(std::max(1, font.pixelSize() - step.fontReduction));
        go->setFont(font);
    }
    // The width is set to 300 before placement, so CountdownPlacement always works with a
    // 300-px-wide form.
    m_countdownForm->resize(300, m_countdownForm->height());
    const QRect frame = geometry();
    // The placement uses the window's frame position, the left panel's width and the header's
    // height. When no position comes back, the form keeps its current position.
    if (const auto at = ::CountdownPlacement(m_placement, frame.x(), frame.y(), m_leftPanel->width(),
                                             m_headerPanel->height(), m_countdownForm->width(), m_countdownForm->height()))
        m_countdownForm->move(at->left, at->top);
    // The form is shown and its alpha reset only when it is hidden, so later ticks do not restart
    // its fade.
    if (m_countdownForm->isHidden()) {
        m_countdownForm->show();
        m_countdownForm->ResetAlpha();
    }
    m_timePanel->setText(step.timeText);
    if (step.startGame)
        StartAfterCountdown();
}

void TBaseTrainerForm::StartAfterCountdown()
{
    m_countdownForm->hide();
    if (!m_controller)
        return;
    // The controller is marked running and continuous, and the countdown timer is stopped, before
    // measurement starts.
    m_controller->SetRunning(true);
    m_controller->SetContinuous(true);
    m_prepareTimer->stop();
    if (m_controller->StartMeasurement())
        return;
    if (m_controller->ConnectPlatform(true, false, false, true))
        return;
    port::showErrorBox(port::LoadStr(port::IDS_CANNOT_START_SCAN), m_controller->GetMessages());
    // No game runs: the window goes back to idle as after a stop.
    ResetGame();
}

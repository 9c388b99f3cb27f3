/*
 * Builds the main menu panel at its 1280×1024 design size: a background picture, an optional logo,
 * a title, six game buttons with descriptions below them, three prompt lines, a version label and
 * four invisible corner areas. Each button click goes through Game, which may play the click,
 * feeds the exit gesture and asks the host to start that game with fromCard false. Touching the
 * corners in the order ExitGesture accepts makes the host quit. A repeating timer alternates the
 * help line, and with a card reader the card prompt lines too, between shown and hidden. Translate
 * fills every caption from the language file and sizes the button font to the longest one, and
 * PlaceControls recentres the rows whenever the width changes.
 */
#include "app/forms/TMainMenuForm.h"

#include "KelvoVersion.h"
#include "port/Pictures.h"
#include "services/CQelSettings.h"
#include "services/CQelSettingsCtrl.h"
#include "services/TextCtrl.h"
#include "services/forms/ShellFonts.h"
#include "training/forms/TouchImage.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

// One menu column: the object names of the button and of its description label, the picture file,
// and the left edges of the button and the description at design size.
struct ButtonDesign {
    const char* name;
    const char* info;
    const char* picture;
    int left;
    int infoLeft;
};

// Buttons in the order of TMainMenuForm::Button; pictures of the design's list (0 Chase, 1 Maze, 2 Static,
// 3 Weight, 4 Tennis, 5 Stepper) drawn by the project.
constexpr ButtonDesign kButtons[] = {
    {"ChaseButton", "ChaseInfoLabel", "MenuChase.svg", 40, 32},
    {"MazeButton", "MazeInfoLabel", "MenuMaze.svg", 248, 240},
    {"TennisButton", "TennisInfoLabel", "MenuTennis.svg", 456, 448},
    {"StaticButton", "StaticInfoLabel", "MenuStatic.svg", 664, 656},
    {"StepperButton", "StepperInfoLabel", "MenuStepper.svg", 872, 864},
    {"WeightButton", "WeightInfoLabel", "MenuWeight.svg", 1080, 1072},
};

// Design coordinates in pixels for a 1280×1024 menu; PlaceControls shifts only the horizontal
// positions.
constexpr int kButtonTop = 440;
constexpr int kButtonWidth = 161;
constexpr int kButtonHeight = 167;
constexpr int kPictureWidth = 123;
constexpr int kPictureHeight = 100;
// The side of each square exit-gesture area in the menu's four corners.
constexpr int kCornerSize = 105;
constexpr int kHeadTop = 176;
constexpr int kHeadHeight = 91;
constexpr int kInfoTop = 624;
constexpr int kInfoWidth = 179;
constexpr int kInfoHeight = 225;
constexpr int kLineLeft = 111;
constexpr int kLineWidth = 1070;
constexpr int kLineHeight = 32;
constexpr int kHelpTop = 855;
constexpr int kOrTop = 887;
constexpr int kCardLogTop = 922;
constexpr int kVersionWidth = 72;
// The gap between the version label's right edge and the menu's right edge.
constexpr int kVersionRightMargin = 2;

// Every text on the menu is made here: dark blue on a transparent background, centred horizontally
// and aligned to the top of a fixed rectangle.
QLabel* textLabel(QWidget* parent, const char* name, QRect geometry, int pixelSize, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(ShellFont(pixelSize, bold));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: rgb(20, 44, 84); background: transparent;"));
    return label;
}

// Converts points to pixels at 96 per inch, truncating: 12 points give 16 pixels, and 13 give 17
// (1248 / 72 ≈ 17.33).
int pointsToPixels(int points)
{
    return points * 96 / 72;
}

} // namespace

// An empty logosFolder means the Logos folder beside the executable; timers supplies the help
// timer.
TMainMenuForm::TMainMenuForm(QWidget* owner, MenuHost& host, CQelSettings& settings, QString logosFolder,
                             port::TimerFactory& timers)
    : QWidget(owner), m_host(host), m_settings(settings)
{
    setObjectName(QString::fromLatin1(kWindowName));
    resize(kDesignWidth, kDesignHeight);
    setAutoFillBackground(false);
    // The background is drawn in paintEvent rather than by autofill; a missing picture leaves only
    // the plain fill.
    m_back = port::loadPicture(QStringLiteral("MenuBack.svg"), QSize(kDesignWidth, kDesignHeight));

    m_logoImage = new QLabel(this);
    m_logoImage->setObjectName(QStringLiteral("LogoImage"));
    m_logoImage->setStyleSheet(QStringLiteral("background: transparent;"));
    // Zero-sized until LoadLogo gives it the picture's size.
    m_logoImage->setGeometry(0, 24, 0, 0);
    m_headLabel = textLabel(this, "HeadLabel", QRect(0, kHeadTop, kDesignWidth, kHeadHeight), 75, true);
    m_headLabel->setAlignment(Qt::AlignCenter);

    // Indexing m_buttons by Chase, Maze and the other values relies on kButtons listing the
    // columns in the order of TMainMenuForm::Button.
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonDesign& d = kButtons[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(d.name));
        button->setGeometry(d.left, kButtonTop, kButtonWidth, kButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kPictureWidth, kPictureHeight));
        const QImage picture = port::loadPicture(QString::fromLatin1(d.picture), QSize(kPictureWidth, kPictureHeight));
        // A missing picture leaves the button with its caption only.
        if (!picture.isNull())
            button->setIcon(QIcon(QPixmap::fromImage(picture)));
        button->setStyleSheet(QStringLiteral(
            "QToolButton { color: rgb(20, 44, 84); background: rgb(236, 240, 245); border: 2px solid rgb(120, 135, 155);"
            " border-radius: 8px; padding-top: 16px; }"
            "QToolButton:pressed { background: rgb(200, 210, 224); }"));
        m_buttons[i] = button;
        m_infos[i] = textLabel(this, d.info, QRect(d.infoLeft, kInfoTop, kInfoWidth, kInfoHeight), 19);
        m_infos[i]->setWordWrap(true);
    }
    connect(m_buttons[Chase], &QToolButton::clicked, this, [this] { ChaseImageClick(); });
    connect(m_buttons[Maze], &QToolButton::clicked, this, [this] { MazeImageClick(); });
    connect(m_buttons[Tennis], &QToolButton::clicked, this, [this] { TennisButtonClick(); });
    connect(m_buttons[Static], &QToolButton::clicked, this, [this] { StaticImageClick(); });
    connect(m_buttons[Stepper], &QToolButton::clicked, this, [this] { StepperButtonClick(); });
    connect(m_buttons[Weight], &QToolButton::clicked, this, [this] { WeightImageClick(); });

    m_helpLabel = textLabel(this, "HelpLabel", QRect(kLineLeft, kHelpTop, kLineWidth, kLineHeight), 27);
    m_orLabel = textLabel(this, "OrLabel", QRect(kLineLeft, kOrTop, kLineWidth, kLineHeight), 27);
    m_cardLogLabel = textLabel(this, "CardLogLabel", QRect(kLineLeft, kCardLogTop, kLineWidth, kLineHeight), 27);
    // Pinned to the bottom right: at design width x is 1280 − 2 − 72 = 1206, and y 1009 with
    // height 13, so it ends at 1022.
    m_versionLabel = textLabel(this, "VersionLabel", QRect(kDesignWidth - kVersionRightMargin - kVersionWidth, 1009,
                                                           kVersionWidth, 13), 11);
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The corners come in the order top left, top right, bottom left, bottom right, and are paired
    // with the touches S1 to S4.
    const std::array<QRect, 4> corners = CornerAreas(size());
    const ExitGesture::Touch touches[4] = {ExitGesture::Touch::S1, ExitGesture::Touch::S2, ExitGesture::Touch::S3,
                                           ExitGesture::Touch::S4};
    for (int i = 0; i < 4; ++i) {
        auto* corner = new TouchImage(this);
        corner->setObjectName(QStringLiteral("S%1Image").arg(i + 1));
        corner->setGeometry(corners[i]);
        corner->setStyleSheet(QStringLiteral("background: transparent;"));
        const ExitGesture::Touch touch = touches[i];
        // Each area reports only its own touch; the gesture as a whole is judged in Corner.
        corner->setHandler([this, touch] { Corner(touch); });
        m_corners[i] = corner;
    }

    // The timer starts in the shown phase, so the help line first stays up for kHelpShownMs.
    m_helpTimer = timers.create();
    m_helpTimer->setInterval(kHelpShownMs);
    m_helpTimer->setCallback([this] { HelpTimerTimer(); });

    Translate();
    ShowVersion();
    // The graphics level is always 0 here: no fade from the splash.
    LoadLogo(logosFolder.isEmpty() ? QDir(CQelSettingsCtrl::ExecutableFolder()).filePath(QStringLiteral("Logos"))
                                   : logosFolder);
    // Without a card reader the card prompt lines never appear, because HelpTimerTimer toggles
    // them only when that setting is on.
    if (!m_settings.GetCardReader()) {
        m_orLabel->hide();
        m_cardLogLabel->hide();
    }
    m_helpTimer->start();
}

TMainMenuForm::~TMainMenuForm() = default;

void TMainMenuForm::Translate()
{
    // kelvo-translations: MainMenuForm HeadLabel OrLabel CardLogLabel ChaseButton MazeButton TennisButton StaticButton WeightButton StepperButton
    // kelvo-translations: MainMenuForm ChaseInfoLabel MazeInfoLabel StaticInfoLabel StepperInfoLabel TennisInfoLabel WeightInfoLabel HelpLabel
    const TextCtrl& text = TextCtrl::GetInstance();
    const QString window = QString::fromLatin1(kWindowName);
    // Captions are looked up by the window name and each widget's object name, so renaming an
    // object changes its text key.
    auto caption = [&](QWidget* w) { return text.SafeGetText(window, w->objectName()); };
    m_headLabel->setText(caption(m_headLabel));
    m_orLabel->setText(caption(m_orLabel));
    m_cardLogLabel->setText(caption(m_cardLogLabel));
    for (const Button b : {Chase, Maze, Tennis, Static, Weight, Stepper})
        m_buttons[b]->setText(caption(m_buttons[b]));
    for (const Button b : {Chase, Maze, Static, Stepper, Tennis, Weight})
        m_infos[b]->setText(caption(m_infos[b]));
    m_helpLabel->setText(caption(m_helpLabel));

    // The font is fitted only after all captions are set, since it depends on the longest caption
    // across all six buttons.
    QStringList captions;
    for (QToolButton* button : m_buttons)
        captions << button->text();
    m_buttonFontPoints = FittedButtonFontSize(kButtonFontPoints, LongestCaptionLength(captions));
    for (QToolButton* button : m_buttons)
        button->setFont(ShellFont(pointsToPixels(m_buttonFontPoints), true));
}

QString TMainMenuForm::VersionText()
{
    return QStringLiteral("Ver. ") + QString::fromLatin1(KELVO_VERSION_TEXT);
}

void TMainMenuForm::ShowVersion()
{
    m_versionLabel->setText(VersionText());
}

void TMainMenuForm::LoadLogo(const QString& logosFolder)
{
    // A missing, unreadable or out-of-folder logo leaves the logo area empty.
    const QString path = LogoFilePath(logosFolder, m_settings.GetLogo());
    QImage logo;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        // The size comes from the image header, so a picture larger than the design menu is
        // rejected without being decoded.
        if (size.isValid() && size.width() <= kDesignWidth && size.height() <= kDesignHeight)
            logo = reader.read();
    }
    if (logo.isNull()) {
        // The empty label still sits at the centre, so PlaceControls keeps centring it by its
        // width of 0.
        m_logoImage->setGeometry(width() / 2, 24, 0, 0);
        m_logoImage->hide();
        return;
    }
    m_logoImage->setPixmap(QPixmap::fromImage(logo));
    m_logoImage->resize(logo.size());
    m_logoImage->move(width() / 2 - logo.width() / 2, 24);
    m_logoImage->show();
}

void TMainMenuForm::PlaceControls()
{
    // The design is 1280 wide; on a wider or narrower main window the title spans the whole width and the
    // rows of buttons, descriptions and prompts keep their design spacing, centred as a block, so nothing
    // is pushed to one side. The logo stays centred and the version label in the bottom right corner.
    if (!m_corners[3])
        return;   // still being built
    // Half the extra width: a 1366-wide window gives dx = 43, so Chase moves from 40 to 83, and a
    // 1264-wide one gives −8.
    const int dx = (width() - kDesignWidth) / 2;
    m_headLabel->setGeometry(0, kHeadTop, width(), kHeadHeight);
    m_logoImage->move(width() / 2 - m_logoImage->width() / 2, m_logoImage->y());
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i]->move(kButtons[i].left + dx, kButtonTop);
        m_infos[i]->move(kButtons[i].infoLeft + dx, kInfoTop);
    }
    for (QLabel* line : {m_helpLabel, m_orLabel, m_cardLogLabel})
        line->move(kLineLeft + dx, line->y());
    // Measured from the real right edge rather than shifted by dx.
    m_versionLabel->move(width() - kVersionRightMargin - kVersionWidth, m_versionLabel->y());
    // The exit gesture's areas stay in the menu's real corners.
    const std::array<QRect, 4> corners = CornerAreas(size());
    for (int i = 0; i < 4; ++i)
        m_corners[i]->setGeometry(corners[i]);
}

void TMainMenuForm::SetCardLogText(const QString& text)
{
    m_cardLogLabel->setText(text);
}

// Every game button counts as a GameButton touch for the exit gesture before the game starts, and
// the menu always starts games with fromCard false.
void TMainMenuForm::Game(bool click, void (MenuHost::*start)(bool))
{
    if (click)
        m_host.PlayClick();
    m_exit.Apply(ExitGesture::Touch::GameButton);
    (m_host.*start)(false);
}

void TMainMenuForm::ChaseImageClick() { Game(true, &MenuHost::StartChase); }
// Maze and Tennis pass false and start without the click sound; the other four play it first.
void TMainMenuForm::MazeImageClick() { Game(false, &MenuHost::StartMaze); }
void TMainMenuForm::TennisButtonClick() { Game(false, &MenuHost::StartTennis); }
void TMainMenuForm::StaticImageClick() { Game(true, &MenuHost::StartStatic); }
void TMainMenuForm::StepperButtonClick() { Game(true, &MenuHost::StartStepper); }
void TMainMenuForm::WeightImageClick() { Game(true, &MenuHost::StartWeight); }

void TMainMenuForm::Corner(ExitGesture::Touch touch)
{
    // Only the touch that completes the gesture quits; the gesture's progress is kept in m_exit,
    // which the game buttons also feed.
    if (m_exit.Apply(touch))
        m_host.Quit();
}

void TMainMenuForm::HelpTimerTimer()
{
    // Read on every tick, so a changed card-reader setting takes effect from the next phase.
    const bool card = m_settings.GetCardReader();
    // The help line's own visibility decides the phase: visible switches to hidden for
    // kHelpHiddenMs, and hidden switches back for kHelpShownMs.
    if (!m_helpLabel->isHidden()) {
        m_helpLabel->hide();
        m_helpTimer->setInterval(kHelpHiddenMs);
        if (card) {
            m_orLabel->hide();
            m_cardLogLabel->hide();
        }
    } else {
        m_helpLabel->show();
        m_helpTimer->setInterval(kHelpShownMs);
        if (card) {
            m_orLabel->show();
            m_cardLogLabel->show();
        }
    }
    // Restarted on every tick so that the next phase runs with the new interval.
    m_helpTimer->start();
}

std::array<QRect, 4> TMainMenuForm::CornerAreas(const QSize& menu)
{
    // At the 1280×1024 design size, right is 1175 and bottom is 919, so each area is a 105-pixel
    // square flush with its corner.
    const int right = menu.width() - kCornerSize;
    const int bottom = menu.height() - kCornerSize;
    return {QRect(0, 0, kCornerSize, kCornerSize), QRect(right, 0, kCornerSize, kCornerSize),
            QRect(0, bottom, kCornerSize, kCornerSize), QRect(right, bottom, kCornerSize, kCornerSize)};
}

void TMainMenuForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, including the one FitPanel's setGeometry causes.
    PlaceControls();
}

void TMainMenuForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A flat blue-grey fill shows wherever the background picture is missing or transparent.
    painter.fillRect(rect(), QColor(180, 191, 204));
    // The picture is stretched to the current size rather than kept at design size.
    if (!m_back.isNull())
        painter.drawImage(rect(), m_back);
}

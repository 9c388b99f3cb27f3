/*
 * Builds the Stepper game window on the common game window and supplies the factory that creates
 * it. The constructor places the platform picture with FRONT and BACK captions above and below it,
 * the star and marker pictures, and a points panel, and hides the settings picture and label. The
 * star and marker start hidden at the origin until the controller first moves them. The controller
 * then drives the window through the view methods, each of which only moves, shows, hides or sets
 * the text of a single control.
 */
#include "training/forms/TStepperTrainerForm.h"

#include "port/Pictures.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/StepperGame.h"
#include "training/forms/TStepperHelpForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>

// kelvo-translations: StepperTrainerForm HeaderPanel TopScoresLabel TimeLabel PointsLabel StartLabel SettingsLabel CloseLabel FrontLabel BackLabel

namespace {


// Factory handed out by qtStepperWindows; each call makes a new window with no Qt parent, owned by
// the returned pointer.
class QtStepperWindows final : public StepperWindowFactory {
public:
    std::unique_ptr<StepperGameView> CreateGameWindow(CQelBStepperTrainerCtrl& controller,
                                                      int measurementSeconds) override
    {
        return std::make_unique<TStepperTrainerForm>(nullptr, &controller, measurementSeconds);
    }
};

// A picture control over the playing area; pictures are drawn with transparent surroundings.
QLabel* pictureLabel(QWidget* parent, const char* name, const QRect& geometry, const char* file)
{
    // The picture is rendered at the label's own size; if loading gives a null image, the label is
    // still placed but left empty.
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    const QImage image = port::loadPicture(QString::fromLatin1(file), geometry.size());
    if (!image.isNull())
        l->setPixmap(QPixmap::fromImage(image));
    return l;
}

QLabel* sideLabel(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    // A pixel size rather than a point size, so the caption's height does not change with screen
    // resolution inside its 28-pixel box.
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(24);
    font.setBold(true);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

StepperWindowFactory& qtStepperWindows()
{
    // One factory for the whole program, created on first use.
    static QtStepperWindows factory;
    return factory;
}

TStepperTrainerForm::TStepperTrainerForm(QWidget* owner, CQelBStepperTrainerCtrl* controller, int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName),
                       controller->GetTimers())
{
    // Both captions sit in 28-pixel strips with a 2-pixel gap: FRONT spans top-30 to top-3, and
    // BACK starts at bottom()+3, where bottom() is the platform's last row.
    const QRect platform = StepperGame::kPlatformPicture;
    m_platformImage = pictureLabel(this, "PlatformImage", platform, "StepperPlatform.svg");
    m_frontLabel = sideLabel(this, "FrontLabel", QStringLiteral("FRONT"),
                             QRect(platform.left(), platform.top() - 30, platform.width(), 28));
    m_backLabel = sideLabel(this, "BackLabel", QStringLiteral("BACK"),
                            QRect(platform.left(), platform.bottom() + 3, platform.width(), 28));
    // Placed at the origin and hidden; ShowStar and ShowMarker move them to the controller's
    // positions and show them the first time.
    m_starImage = pictureLabel(this, "StarImage", QRect(0, 0, StepperGame::kStarSize, StepperGame::kStarSize),
                               "StepperStar.svg");
    m_starImage->hide();
    m_copImage = pictureLabel(this, "CopImage", QRect(0, 0, StepperGame::kMarkerSize, StepperGame::kMarkerSize),
                              "StepperCop.svg");
    m_copImage->hide();

    // The points panel's value starts at 0 until the controller sends ShowPoints.
    const ScorePanel points = AddScorePanel("PointsLabel", QStringLiteral("POINTS"), "Panel2", "PointsPanel");
    m_pointsLabel = points.title;
    m_panel2 = points.shadow;
    m_pointsPanel = points.value;
    m_pointsPanel->setText(QStringLiteral("0"));

    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    // The game has no settings.
    m_settingsImage->hide();
    m_settingsLabel->hide();

    LayoutPanels();
    // Translate runs last, once every label it sets exists.
    Translate();
}

TStepperTrainerForm::~TStepperTrainerForm() = default;

void TStepperTrainerForm::Translate()
{
    TBaseTrainerForm::Translate();
    // Without a controller, the game's own captions keep the defaults set at construction.
    if (!Controller())
        return;
    // Each caption's translation key is its object name, so renaming a label changes which text it
    // gets.
    for (QLabel* l : {m_pointsLabel, m_frontLabel, m_backLabel}) {
        if (l)
            l->setText(Text(l->objectName()));
    }
}

void TStepperTrainerForm::ShowPoints(const QString& text)
{
    m_pointsPanel->setText(text);
}

void TStepperTrainerForm::ShowClock(const QString& text)
{
    m_timePanel->setText(text);
}

void TStepperTrainerForm::ShowStar(const QPoint& topLeft)
{
    m_starImage->move(topLeft);
    // Shown only when hidden, so each repeated step just moves the picture.
    if (m_starImage->isHidden())
        m_starImage->show();
}

void TStepperTrainerForm::HideStar()
{
    m_starImage->hide();
}

void TStepperTrainerForm::ShowMarker(const QPoint& topLeft)
{
    m_copImage->move(topLeft);
    if (m_copImage->isHidden())
        m_copImage->show();
}

void TStepperTrainerForm::EnableStartAndSettings()
{
    m_startImage->setEnabled(true);
    m_settingsImage->setEnabled(true);
}

void TStepperTrainerForm::HelpBitBtnClick()
{
    // Plays the click, then blocks in the help window's own event loop until it closes.
    PlayClick();
    TStepperHelpForm help(this);
    help.exec();
}

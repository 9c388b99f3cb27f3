/*
 * Builds the Tennis game window on the common game window and supplies the factory that creates it
 * and its settings window. The playing area is a fixed-size control that holds a reference to the
 * court and draws from the court's picture on each paint. The controller redraws the court and
 * passes the changed rectangles through RepaintArea. Relayout keeps that control at the playing
 * area's corner whenever the window is laid out or resized. The help picture opens the help window
 * with the controller's dialog texts, and the settings picture asks the controller to toggle its
 * settings window.
 */
#include "training/forms/TTennisTrainerForm.h"

#include "training/CQelBTennisTrainerCtrl.h"
#include "training/TennisCourt.h"
#include "training/forms/TTennisHelpForm.h"
#include "training/forms/TTennisSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

// kelvo-translations: TennisTrainerForm HeaderPanel TopScoresLabel TimeLabel ScoreLabel StartLabel SettingsLabel CloseLabel

namespace {


// BackImage: shows the court's picture; a repaint covers only the rectangles asked for.
class CourtPicture final : public QWidget {
public:
    CourtPicture(QWidget* parent, const TennisCourt& court) : QWidget(parent), m_court(court)
    {
        setObjectName(QStringLiteral("BackImage"));
        // Each paint covers every pixel of its region from the picture, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(TennisCourt::kWidth, TennisCourt::kHeight);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // Only the asked-for rectangles are drawn, and picture and control coordinates match
        // because the control is the court's size.
        for (const QRect& r : event->region())
            p.drawImage(r.topLeft(), m_court.Picture(), r);
    }

private:
    // A reference, so the court must outlive this control.
    const TennisCourt& m_court;
};

class QtTennisWindows final : public TennisWindowFactory {
public:
    std::unique_ptr<TennisGameView> CreateGameWindow(CQelBTennisTrainerCtrl& controller, const TennisCourt& court,
                                                     int measurementSeconds) override
    {
        return std::make_unique<TTennisTrainerForm>(nullptr, &controller, court, measurementSeconds);
    }
    std::unique_ptr<TennisSettingsView> CreateSettingsWindow(TennisGameView& owner, TennisSettingsTarget& target,
                                                             int size, int speed) override
    {
        // If the owner view is not a QWidget, the cast gives null and the settings window has no
        // owner.
        return std::make_unique<TTennisSettingsForm>(dynamic_cast<QWidget*>(&owner), size, speed, &target);
    }
};

} // namespace

TennisWindowFactory& qtTennisWindows()
{
    static QtTennisWindows factory;
    return factory;
}

TTennisTrainerForm::TTennisTrainerForm(QWidget* owner, CQelBTennisTrainerCtrl* controller, const TennisCourt& court,
                                       int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName),
                       controller->GetTimers()),
      m_tennisController(controller)
{
    m_backImage = new CourtPicture(this, court);
    // Placed first at the fixed offset; Relayout moves it again to the playing area's corner.
    m_backImage->move(kLeftWidth, kHeaderHeight);

    const TBaseTrainerForm::ScorePanel score = AddScorePanel("ScoreLabel", QStringLiteral("SCORE"), "Panel3", "ScorePanel");
    m_scoreLabel = score.title;
    m_scorePanel = score.value;
    m_scorePanel->setText(QStringLiteral("0"));

    m_helpImage->setHandler([this] { HelpImageClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });

    Relayout();
    Translate();
}

TTennisTrainerForm::~TTennisTrainerForm()
{
    m_tennisController = nullptr;
}

void TTennisTrainerForm::Translate()
{
    TBaseTrainerForm::Translate();
    if (!Controller())
        return;
    // The score caption's translation key is its object name.
    if (m_scoreLabel)
        m_scoreLabel->setText(Text(QStringLiteral("ScoreLabel")));
}

void TTennisTrainerForm::resizeEvent(QResizeEvent* event)
{
    TBaseTrainerForm::resizeEvent(event);
    Relayout();
}

void TTennisTrainerForm::Relayout()
{
    // The panels keep their sizes around the playing area, which keeps the picture's size.
    LayoutPanels();
    if (m_backImage) {
        m_backImage->move(PlayingArea().topLeft());
        // Lowered so the panels and pictures that overlap the playing area stay above the court.
        m_backImage->lower();
    }
}

void TTennisTrainerForm::ShowScore(const QString& text)
{
    m_scorePanel->setText(text);
}

void TTennisTrainerForm::ShowLives(const QString& caption, const QString& lives)
{
    // During a game the time panel shows the lives, and the caption replaces the time title.
    m_timeLabel->setText(caption);
    m_timePanel->setText(lives);
}

void TTennisTrainerForm::RepaintArea(const std::vector<QRect>& rects)
{
    // Each rectangle is only queued; Qt paints the queued parts later, so a paint covers just
    // these areas.
    for (const QRect& r : rects)
        m_backImage->update(r);
}

void TTennisTrainerForm::HideSettingsPicture()
{
    m_settingsImage->hide();
    m_settingsLabel->hide();
}

void TTennisTrainerForm::SettingsImageClick()
{
    PlayClick();
    // Without a controller, the click only plays its sound.
    if (Controller())
        Controller()->ShowSettings();
}

void TTennisTrainerForm::HelpImageClick()
{
    // The lambda captures the dialogs pointer, not the controller; a null pointer gives empty
    // texts, so the help still opens without a controller.
    TrainerDialogs* dialogs = Controller() ? &Controller()->GetDialogs() : nullptr;
    TTennisHelpForm help(this, [dialogs](const QString& window, const QString& key) {
        return dialogs ? dialogs->Text(window, key) : QString();
    });
    help.exec();
}

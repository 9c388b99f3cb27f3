#include "training/forms/TStaticTrainerForm.h"

#include "training/CQelBStaticTrainerCtrl.h"
#include "training/forms/TStaticHelpForm.h"
#include "training/forms/TStaticSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

// kelvo-translations: StaticTrainerForm HeaderPanel TopScoresLabel TimeLabel ScoreLabel StartLabel SettingsLabel CloseLabel

namespace {

class QtStaticWindows final : public StaticWindowFactory {
public:
    std::unique_ptr<StaticGameView> CreateGameWindow(CQelBStaticTrainerCtrl& controller, int measurementSeconds) override
    {
        return std::make_unique<TStaticTrainerForm>(nullptr, &controller, measurementSeconds);
    }
    std::unique_ptr<StaticSettingsView> CreateSettingsWindow(CQelBStaticTrainerCtrl& controller, int pattern,
                                                             int duration) override
    {
        auto form = std::make_unique<TStaticSettingsForm>(nullptr, &controller, pattern, duration);
        form->hide();
        return form;
    }
};

} // namespace

StaticWindowFactory& qtStaticWindows()
{
    static QtStaticWindows factory;
    return factory;
}

// ---- the picture control

StaticBackImage::StaticBackImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BackImage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StaticBackImage::setPicture(const QImage* picture)
{
    m_picture = picture;
    update();
}

QPoint StaticBackImage::toControl(const QPoint& picturePoint) const
{
    if (!m_picture || m_picture->isNull())
        return picturePoint;
    return QPoint(picturePoint.x() * width() / m_picture->width(), picturePoint.y() * height() / m_picture->height());
}

void StaticBackImage::updateArea(const QRect& box)
{
    if (!m_picture || m_picture->isNull() || box.isNull()) {
        update();
        return;
    }
    const double sx = double(width()) / m_picture->width(), sy = double(height()) / m_picture->height();
    // One pixel more on every side: stretching spreads a picture pixel over its neighbours.
    update(QRect(int(box.x() * sx) - 1, int(box.y() * sy) - 1, int(box.width() * sx) + 3, int(box.height() * sy) + 3));
}

void StaticBackImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!m_picture || m_picture->isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), *m_picture);
}

// ---- the game window

TStaticTrainerForm::TStaticTrainerForm(QWidget* owner, CQelBStaticTrainerCtrl* controller, int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName), controller->GetTimers())
{
    m_backImage = new StaticBackImage(this);
    const TBaseTrainerForm::ScorePanel score = AddScorePanel("ScoreLabel", QStringLiteral("SCORE"), "Panel2", "ScorePanel");
    m_scoreLabel = score.title;
    m_panel2 = score.shadow;
    m_scorePanel = score.value;
    m_scorePanel->setText(QStringLiteral("0"));
    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });
    resize(kLayoutWidth, kLayoutHeight);
    LayoutPanels();
    m_backImage->setGeometry(PlayingArea());
    Translate();
}

TStaticTrainerForm::~TStaticTrainerForm()
{
    if (m_backImage)
        m_backImage->setPicture(nullptr);
}

void TStaticTrainerForm::Translate()
{
    TBaseTrainerForm::Translate();
    if (!Controller())
        return;
    // HeaderPanel's caption is the game title, which the controller sets after the window is built.
    if (m_headerPanel->text().isEmpty())
        m_headerPanel->setText(Text(QStringLiteral("HeaderPanel")));
    if (m_scoreLabel)
        m_scoreLabel->setText(Text(m_scoreLabel->objectName()));
}

void TStaticTrainerForm::resizeEvent(QResizeEvent* event)
{
    TBaseTrainerForm::resizeEvent(event);
    if (m_backImage)
        m_backImage->setGeometry(PlayingArea());
}

void TStaticTrainerForm::ShowScore(const QString& text)
{
    if (m_scorePanel->text() != text)
        m_scorePanel->setText(text);
}

void TStaticTrainerForm::ShowClock(const QString& text)
{
    m_timePanel->setText(text);
}

void TStaticTrainerForm::ShowPicture(const QImage& picture, const QRect& changed)
{
    if (m_backImage->picture() != &picture) {
        m_backImage->setPicture(&picture);
        return;
    }
    m_backImage->updateArea(changed);
}

void TStaticTrainerForm::EnableStartAndSettings(bool enabled)
{
    // While a game runs the start picture is its stop button: only the settings picture is disabled.
    if (enabled)
        m_startImage->setEnabled(true);
    m_settingsImage->setEnabled(enabled);
}

void TStaticTrainerForm::HideSettings()
{
    m_settingsImage->hide();
    m_settingsLabel->hide();
}

void TStaticTrainerForm::HelpBitBtnClick()
{
    PlayClick();
    TStaticHelpForm help(this);
    help.exec();
}

void TStaticTrainerForm::SettingsImageClick()
{
    PlayClick();
    if (Controller())
        Controller()->ShowSettings();
}

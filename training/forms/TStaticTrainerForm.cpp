/*
 * Builds the Static Pattern game window, its factory and the control that shows the stretched
 * background picture. The controller passes a picture and the box that changed in it. The window
 * repaints the whole control when the picture object differs from the shown one, and only the
 * affected control area otherwise. StaticBackImage keeps a stretched copy of the picture and a
 * stale region. At paint time it re-stretches only the stale 64-pixel tiles, then copies the
 * requested region from that copy.
 */
#include "training/forms/TStaticTrainerForm.h"

#include "training/CQelBStaticTrainerCtrl.h"
#include "training/forms/TStaticHelpForm.h"
#include "training/forms/TStaticSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <cmath>

// kelvo-translations: StaticTrainerForm HeaderPanel TopScoresLabel TimeLabel ScoreLabel StartLabel SettingsLabel CloseLabel

namespace {

// Makes the Static Pattern windows for a controller; each call returns a new window that the
// caller owns.
class QtStaticWindows final : public StaticWindowFactory {
public:
    std::unique_ptr<StaticGameView> CreateGameWindow(CQelBStaticTrainerCtrl& controller, int measurementSeconds) override
    {
        return std::make_unique<TStaticTrainerForm>(nullptr, &controller, measurementSeconds);
    }
    std::unique_ptr<StaticSettingsView> CreateSettingsWindow(CQelBStaticTrainerCtrl& controller, int pattern,
                                                             int duration) override
    {
        // The settings window starts with the saved pattern and duration and stays hidden until it
        // is shown.
        auto form = std::make_unique<TStaticSettingsForm>(nullptr, &controller, pattern, duration);
        form->hide();
        return form;
    }
};

} // namespace

StaticWindowFactory& qtStaticWindows()
{
    // One factory for the program, built on the first call.
    static QtStaticWindows factory;
    return factory;
}

// ---- the picture control

namespace {

// The stretched picture is drawn in tiles of this size, always the same ones: a pixel comes out the same
// whichever part of the control is repainted (the smooth stretch rounds by the drawn area).
constexpr int kTile = 64;

} // namespace

StaticBackImage::StaticBackImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BackImage"));
    // Every pixel is painted, white or from the stretched copy, so Qt need not clear the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StaticBackImage::invalidate()
{
    // Marks the whole control for re-stretching at the next paint.
    m_stale = QRegion(rect());
}

void StaticBackImage::setPicture(const QImage* picture)
{
    m_picture = picture;
    // Only the pointer is kept; the whole control is then stale and repainted.
    invalidate();
    update();
}

QPoint StaticBackImage::toControl(const QPoint& picturePoint) const
{
    if (!m_picture || m_picture->isNull())
        return picturePoint;
    // Example: a 320-pixel-wide picture in a 640-wide control maps x 10 to 20; integer division
    // truncates.
    return QPoint(picturePoint.x() * width() / m_picture->width(), picturePoint.y() * height() / m_picture->height());
}

QRect StaticBackImage::controlArea(const QRect& box) const
{
    if (!m_picture || m_picture->isNull() || box.isNull())
        return rect();
    // A control pixel mixes the two picture pixels around its centre: it depends on the box when its
    // centre lies within half a picture pixel more than the box on either side (one pixel more for
    // the rounding).
    const double sx = double(width()) / m_picture->width(), sy = double(height()) / m_picture->height();
    // Example: with sx 2 and a box from x 10 to 19, left is floor(18.5) - 1 = 17 and right is
    // ceil(40.5) + 1 = 42.
    const int left = int(std::floor((box.left() - 0.5) * sx - 0.5)) - 1;
    const int top = int(std::floor((box.top() - 0.5) * sy - 0.5)) - 1;
    const int right = int(std::ceil((box.right() + 1.5) * sx - 0.5)) + 1;
    const int bottom = int(std::ceil((box.bottom() + 1.5) * sy - 0.5)) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom)) & rect();
}

void StaticBackImage::updateArea(const QRect& box)
{
    const QRect area = controlArea(box);
    // The area is both marked stale, so its tiles are re-stretched, and queued for repaint.
    m_stale += area;
    update(area);
}

void StaticBackImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At a new size every stretched pixel is stale.
    invalidate();
}

void StaticBackImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_picture || m_picture->isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // The stretched copy is reallocated when the size changes, and its contents become stale.
    if (m_stretched.size() != size()) {
        m_stretched = QImage(size(), QImage::Format_RGB32);
        invalidate();
    }
    if (!m_stale.isEmpty()) {
        QPainter stretch(&m_stretched);
        stretch.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect bounds = m_stale.boundingRect();
        // Tile starts are rounded down to multiples of 64, so the same grid is used every time; a
        // stale box starting at x 70 begins with the tile at 64.
        for (int y = bounds.top() / kTile * kTile; y <= bounds.bottom(); y += kTile) {
            for (int x = bounds.left() / kTile * kTile; x <= bounds.right(); x += kTile) {
                const QRect tile = QRect(x, y, kTile, kTile) & rect();
                // Only tiles touching the stale region are redrawn.
                if (!m_stale.intersects(tile))
                    continue;
                stretch.setClipRect(tile);
                // The whole picture is stretched onto the whole control but clipped to the tile,
                // so each tile gets the pixels a full stretch would.
                stretch.drawImage(rect(), *m_picture);
            }
        }
        m_stale = QRegion();
    }
    // Copies the parts being repainted from the stretched copy, without scaling.
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), m_stretched, r);
}

// ---- the game window

TStaticTrainerForm::TStaticTrainerForm(QWidget* owner, CQelBStaticTrainerCtrl* controller, int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName), controller->GetTimers())
{
    m_backImage = new StaticBackImage(this);
    // The score panel gives its title label, shadow and value label; the value starts at 0.
    const TBaseTrainerForm::ScorePanel score = AddScorePanel("ScoreLabel", QStringLiteral("SCORE"), "Panel2", "ScorePanel");
    m_scoreLabel = score.title;
    m_panel2 = score.shadow;
    m_scorePanel = score.value;
    m_scorePanel->setText(QStringLiteral("0"));
    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });
    // Sized to the layout size before the panels are laid out and the picture placed in the
    // playing area.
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
    // The score label is translated only when there is a controller.
    if (!Controller())
        return;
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
    // The label is set only when the text differs, so an unchanged score causes no repaint.
    if (m_scorePanel->text() != text)
        m_scorePanel->setText(text);
}

void TStaticTrainerForm::ShowClock(const QString& text)
{
    m_timePanel->setText(text);
}

void TStaticTrainerForm::ShowPicture(const QImage& picture, const QRect& changed)
{
    // A new picture object replaces the view: setPicture marks everything stale and repaints, and
    // the changed box is not needed.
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
    // The help window lives on the stack and is destroyed when exec returns and this method ends.
    TStaticHelpForm help(this);
    help.exec();
}

void TStaticTrainerForm::SettingsImageClick()
{
    PlayClick();
    if (Controller())
        Controller()->ShowSettings();
}

/*
 * Builds the Maze game's Qt windows and the control that shows its maze picture. The factory from
 * qtMazeWindows makes the game window and a hidden settings window for a controller. The game
 * window lays its fixed panels around a MazeImage and passes it the controller's picture pointer.
 * When the controller names a changed picture area, MazeImage maps it to widget pixels and
 * repaints only that part. The picture is scaled to fit with its proportions kept, and white fills
 * the margins.
 */
#include "training/forms/TMazeTrainerForm.h"

#include "training/CQelBMazeTrainerCtrl.h"
#include "training/forms/TMazeHelpForm.h"
#include "training/forms/TMazeSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

// kelvo-translations: MazeTrainerForm HeaderPanel TopScoresLabel TimeLabel StartLabel SettingsLabel CloseLabel

namespace {


// Makes the Maze windows for a controller; each call returns a new window that the caller owns
// through the unique_ptr.
class QtMazeWindows final : public MazeWindowFactory {
public:
    std::unique_ptr<MazeGameView> CreateGameWindow(CQelBMazeTrainerCtrl& controller, int measurementSeconds) override
    {
        return std::make_unique<TMazeTrainerForm>(nullptr, &controller, measurementSeconds);
    }
    std::unique_ptr<MazeSettingsView> CreateSettingsWindow(MazeSettingsTarget& target) override
    {
        auto form = std::make_unique<TMazeSettingsForm>(nullptr, &target);
        // Starts hidden, so making the settings window puts nothing on screen.
        form->hide();
        return form;
    }
};

} // namespace

MazeWindowFactory& qtMazeWindows()
{
    // One factory for the whole program, built on the first call and shared by every later caller.
    static QtMazeWindows factory;
    return factory;
}

// ---- the maze picture control

MazeImage::MazeImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MazeImage"));
    // The paint handler covers every pixel itself (white, or margins and picture), so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MazeImage::setPicture(const QImage* picture)
{
    // Only the pointer is kept, so the picture must outlive this control or be replaced with
    // nullptr, as the game window's destructor does.
    m_picture = picture;
    update();
}

QRect MazeImage::target() const
{
    if (!m_picture || m_picture->isNull())
        return rect();
    // The whole picture in view, its proportions kept, centred.
    const QSize fitted = m_picture->size().scaled(size(), Qt::KeepAspectRatio);
    // Example: a 300x200 picture in a 600x600 control scales to 600x400 and is placed at (0, 100).
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void MazeImage::updateArea(const QRect& area)
{
    if (!m_picture || m_picture->isNull() || area.isEmpty())
        return;
    const QRect t = target();
    // Scale factors from picture pixels to widget pixels, taken from the current target rectangle.
    const double sx = double(t.width()) / m_picture->width(), sy = double(t.height()) / m_picture->height();
    // One pixel more on every side: scaling spreads a picture pixel over its neighbours.
    const QRect widgetArea(int(t.x() + area.x() * sx) - 1, int(t.y() + area.y() * sy) - 1,
                           int(area.width() * sx) + 3, int(area.height() * sy) + 3);
    // Example: a 200x200 picture drawn into a 400x400 target at (0, 0) turns the picture area (10,
    // 10, 5x5) into the widget area (19, 19, 13x13).
    update(widgetArea);
}

void MazeImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QRect t = target();
    if (!m_picture || m_picture->isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // Margins exist only when the fitted picture does not fill the widget; they are the widget
    // minus the target, painted white.
    if (t != rect()) {
        const QRegion margins = QRegion(rect()).subtracted(t);
        for (const QRect& r : margins)
            painter.fillRect(r, Qt::white);
    }
    // At 1:1 size the picture is copied as it is; any other size is stretched with smoothing,
    // which is why updateArea widens its areas.
    if (t.size() == m_picture->size()) {
        painter.drawImage(t.topLeft(), *m_picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(t, *m_picture);
    }
}

// ---- the game window

TMazeTrainerForm::TMazeTrainerForm(QWidget* owner, CQelBMazeTrainerCtrl* controller, int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName), controller->GetTimers()),
      m_mazeController(controller)
{
    m_mazeImage = new MazeImage(this);
    // The help and settings pictures call this window's handlers when touched.
    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });
    Relayout();
    Translate();
}

TMazeTrainerForm::~TMazeTrainerForm()
{
    // The picture pointer is dropped so the child MazeImage, destroyed after this body, no longer
    // points at the controller's picture.
    m_mazeController = nullptr;
    if (m_mazeImage)
        m_mazeImage->setPicture(nullptr);
}

void TMazeTrainerForm::resizeEvent(QResizeEvent* event)
{
    TBaseTrainerForm::resizeEvent(event);
    Relayout();
}

void TMazeTrainerForm::Relayout()
{
    // The panels keep their sizes; the maze picture takes what lies between them.
    const int w = width();
    const int h = height();
    const int middle = h - kHeaderHeight - kBottomHeight;
    m_headerPanel->setGeometry(0, 0, w, kHeaderHeight);
    // The help picture sits at the top right corner, over the header.
    m_helpImage->move(w - m_helpImage->width(), 0);
    m_leftPanel->setGeometry(0, kHeaderHeight, kMazeLeftWidth, middle);
    m_rightPanel->setGeometry(w - kMazeRightWidth, kHeaderHeight, kMazeRightWidth, middle);
    m_bottomPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    // Skipped while the maze control does not exist; it gets the width left between the side
    // panels, w minus 80 minus kMazeRightWidth.
    if (m_mazeImage)
        m_mazeImage->setGeometry(kMazeLeftWidth, kHeaderHeight, w - kMazeLeftWidth - kMazeRightWidth, middle);
}

void TMazeTrainerForm::ShowMazePicture(const QImage* picture)
{
    m_mazeImage->setPicture(picture);
}

void TMazeTrainerForm::UpdateMazeArea(const QRect& area)
{
    m_mazeImage->updateArea(area);
}

void TMazeTrainerForm::ShowClock(const QString& text)
{
    m_timePanel->setText(text);
}

QString TMazeTrainerForm::ClockText() const
{
    return m_timePanel->text();
}

void TMazeTrainerForm::SetStartEnabled(bool enabled)
{
    m_startImage->setEnabled(enabled);
}

void TMazeTrainerForm::SetSettingsEnabled(bool enabled)
{
    m_settingsImage->setEnabled(enabled);
}

void TMazeTrainerForm::HideSettingsPicture()
{
    m_settingsImage->hide();
    m_settingsLabel->hide();
}

void TMazeTrainerForm::HelpBitBtnClick()
{
    PlayClick();
    // The help window lives on the stack: exec blocks until it closes, and it is destroyed when
    // this method returns.
    TMazeHelpForm help(this);
    help.exec();
}

void TMazeTrainerForm::SettingsImageClick()
{
    PlayClick();
    // Does nothing when the window has no controller.
    if (Controller())
        Controller()->ShowSettings();
}

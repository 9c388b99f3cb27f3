#pragma once
// The game window of the Static Pattern game: the common game window with the pattern picture filling its
// playing area, the score under the balance cross, and the help and settings pictures wired to the Static
// Pattern controller. The controller keeps and draws the shown picture; the window shows it stretched and
// repaints only the boxes the controller names.
#include "training/StaticViews.h"
#include "training/forms/TBaseTrainerForm.h"

class CQelBStaticTrainerCtrl;

// BackImage: shows the controller's picture stretched to the whole control. It keeps the stretched
// picture and stretches again only the tiles a changed box reaches, so a step's repaint shows what a
// whole repaint would, pixel by pixel.
class StaticBackImage : public QWidget {
    Q_OBJECT
public:
    explicit StaticBackImage(QWidget* parent);
    // `picture` stays the controller's; it must live while it is shown.
    void setPicture(const QImage* picture);
    const QImage* picture() const { return m_picture; }
    // Repaints the part of the control that shows this box of the picture (a null box: all of it).
    void updateArea(const QRect& box);
    // Where a picture point lies in the control.
    QPoint toControl(const QPoint& picturePoint) const;
    // The part of the control whose pixels depend on this box of the picture.
    QRect controlArea(const QRect& box) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void invalidate();

    const QImage* m_picture = nullptr;
    QImage m_stretched;  // the picture at the control's size
    QRegion m_stale;     // the parts of m_stretched to stretch again before they are shown
};

class TStaticTrainerForm : public TBaseTrainerForm, public StaticGameView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "StaticTrainerForm";
    static constexpr int kLayoutWidth = 1280;
    static constexpr int kLayoutHeight = 1024;

    TStaticTrainerForm(QWidget* owner, CQelBStaticTrainerCtrl* controller, int measurementSeconds);
    ~TStaticTrainerForm() override;

    void Translate() override;

    // StaticGameView.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { TBaseTrainerForm::SetTitle(title); }
    void ShowScore(const QString& text) override;
    void ShowClock(const QString& text) override;
    void ShowPicture(const QImage& picture, const QRect& changed) override;
    void EnableStartAndSettings(bool enabled) override;
    void HideSettings() override;
    void StopCountdown() override { StopCountdownTimer(); }

    // Handlers.
    void HelpBitBtnClick();
    void SettingsImageClick();

    // Controls, for tests and screenshots.
    StaticBackImage* BackImage() const { return m_backImage; }
    QLabel* ScoreLabel() const { return m_scoreLabel; }
    QLabel* ScorePanel() const { return m_scorePanel; }
    QLabel* TimePanel() const { return m_timePanel; }
    QLabel* Header() const { return m_headerPanel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* SettingsImage() const { return m_settingsImage; }
    QLabel* SettingsLabel() const { return m_settingsLabel; }
    TouchImage* HelpImage() const { return m_helpImage; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StaticBackImage* m_backImage = nullptr;
    QLabel* m_scoreLabel = nullptr;
    QWidget* m_panel2 = nullptr;
    QLabel* m_scorePanel = nullptr;
};

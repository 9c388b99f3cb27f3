#pragma once
// The program-wide error and notice window (one instance, ErrorFrm). Callers pass texts already
// translated: ShowCloseImage(), then SetModal() when the user must confirm, then Display(text).
// A text that arrives while the window is visible is dropped. Without its close picture the window
// closes itself after 10 seconds.
#include "port/Timer.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;

class TErrorFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 304;
    static constexpr int kClientHeight = 252;
    static constexpr int kBorderWidth = 2;
    static constexpr int kSelfCloseMs = 10000;
    static constexpr int kAlpha = 235;
    // Modal results: the close picture confirms; any other close cancels.
    static constexpr int kResultConfirmed = 1;
    static constexpr int kResultCancelled = 2;

    explicit TErrorFrm(QWidget* owner = nullptr, port::TimerFactory& timers = port::qtTimerFactory());
    ~TErrorFrm() override;

    // The next Display shows the window modally.
    void SetModal();
    // Shows the close picture.
    void ShowCloseImage();
    // Shows `text` when the window is hidden: modally (returns when it closes, with its modal result)
    // or not (returns 0 at once). A text while the window is visible is dropped (returns 0).
    // The modal flag is cleared in every case.
    int Display(const QString& text);

    // Handlers of the window's events (also reached by touch, keys and the timer).
    void FormShow();
    void Image1Click();
    void Timer1Timer();
    void FormClose();
    void FormKeyDown(int key);

    bool IsModalPending() const { return m_modal; }
    QString Text() const;
    QLabel* CloseImage() const { return m_image1; }
    QLabel* TextLabel() const { return m_errorLabel; }
    bool SelfCloseActive() const { return m_timer1->isActive(); }

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverActiveModal();
    void returnToOwner();
    void centre();

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_host; // the modal window we are shown over, while we are
    bool m_modal = false;
    QLabel* m_iconImage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_image1 = nullptr;
    QLabel* m_manImage = nullptr;
    std::unique_ptr<port::Timer> m_timer1;
};

// The program's one error window; created at start-up right after the main window.
extern TErrorFrm* ErrorFrm;

#pragma once
// The help window of the Chase game: what to do and what the chart shows, with three pictures (the
// trail of the centre of pressure, the target, the balance cross). Borderless, with a black shadow;
// dims the screen while shown; lives for one showing.
#include "port/Timer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;
class TFadeThread;

class TChaseHelpForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 592;
    static constexpr int kClientHeight = 799;

    // `translate` answers the text of a key in a window's block.
    using Translator = std::function<QString(const QString& window, const QString& key)>;
    TChaseHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
    ~TChaseHelpForm() override;

    void OKButtonClick();
    void FormShow();
    void FormClose();

    QLabel* Text(const char* name) const;
    QLabel* Picture(const char* name) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* m_frontPanel = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

// The help pictures (resources/Pictures/), with a drawn stand-in when a file is missing.
namespace chasepictures {
QPixmap Trail(const QSize& size);
QPixmap Target(const QSize& size);
QPixmap BalanceCross(const QSize& size);
} // namespace chasepictures

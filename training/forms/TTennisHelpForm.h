#pragma once
// The help window of the Tennis game: the goal, the things on the playing area (ball, bricks, bat) with
// their pictures, and the balance cross. Borderless, with a black shadow; dims the screen while shown;
// lives for one showing.
#include "port/Timer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;
class TFadeThread;

class TTennisHelpForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 591;
    static constexpr int kClientHeight = 712;
    static constexpr const char* kWindowName = "TennisHelpForm";

    // `translate` answers the text of a key in a window's block.
    using Translator = std::function<QString(const QString& window, const QString& key)>;
    TTennisHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
    ~TTennisHelpForm() override;

    void OKButtonClick();

    QLabel* Text(const char* name) const;
    QPushButton* OKButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* m_panel2 = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

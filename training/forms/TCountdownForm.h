#pragma once
// The small stay-on-top window of the start countdown: one label, "GO!" as designed; the countdown of
// TBaseTrainerForm writes the numbers and the go text into it and fades it a little on every tick.
#include <QDialog>

#include <cstdint>

class QLabel;

class TCountdownForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 250;
    static constexpr int kClientHeight = 146;
    static constexpr std::uint8_t kAlpha = 235;
    static constexpr int kFontPixels = 69;

    explicit TCountdownForm(QWidget* owner);

    // Alpha one step lower (8-bit, wrapping).
    void Fade();
    // Alpha back to 235.
    void ResetAlpha();
    std::uint8_t Alpha() const { return m_alpha; }

    QLabel* GoLabel() const { return m_goLabel; }

private:
    void applyAlpha();

    QLabel* m_goLabel = nullptr;
    std::uint8_t m_alpha = kAlpha;
};

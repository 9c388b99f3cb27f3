/*
 * Places the countdown window relative to the game window and steps the countdown. Each Tick adds
 * kTickMs to the integer m_accumulator points at and lowers m_value once per whole second. At zero
 * the label shows the go text, shrunk past kGoFontLength characters. The start-game flag is raised
 * half a second later.
 */
#include "training/CountdownModel.h"

std::optional<CountdownPoint> CountdownPlacement(int placement, int windowLeft, int windowTop, int leftPanelWidth,
                                                 int headerHeight, int countdownWidth, int countdownHeight)
{
    // Placements other than 0 or 1 give no point.
    const int top = windowTop + headerHeight - countdownHeight / 2 + 357;
    switch (placement) {
    case 0:
        return CountdownPoint{windowLeft + leftPanelWidth - countdownWidth / 2 + 443, top};
    case 1:
        return CountdownPoint{static_cast<int>(windowLeft + leftPanelWidth + 537.5757575757576), top};
    default:
        return std::nullopt;
    }
}

QString CountdownTimeText(int value)
{
    return QStringLiteral("%1:%2").arg(value / 60, 2, 10, QLatin1Char('0')).arg(value % 60, 2, 10, QLatin1Char('0'));
}

int& CountdownModel::SharedAccumulator()
{
    static int accumulator = 0;
    return accumulator;
}

CountdownModel::Step CountdownModel::Tick(const QString& goText)
{
    Step step;
    int& acc = *m_accumulator;
    acc += kTickMs;
    // A whole second lowers the value and resets the accumulator; reaching 0 on this tick leaves
    // the label empty.
    if (acc >= 1000 && m_value >= 1) {
        --m_value;
        acc = 0;
        if (m_value > 0)
            step.label = QString::number(m_value);
    } else if (m_value == 0) {
        step.label = goText;
        if (goText.size() > kGoFontLength)
            step.fontReduction = static_cast<int>(goText.size()) - kGoFontLength;
    } else {
        step.label = QString::number(m_value);
    }
    step.timeText = CountdownTimeText(m_value);
    // Requires m_startValue above 0, so a countdown that never counted never starts the game; it
    // fires 500 ms after reaching 0.
    if (m_value == 0 && m_value < m_startValue && acc >= 500) {
        acc = 0;
        step.startGame = true;
    }
    return step;
}

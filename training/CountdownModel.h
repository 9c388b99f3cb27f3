#pragma once
// The start countdown of the game windows as a model: 5, 4, 3, 2, 1 one second apart on a 100 ms tick,
// then the go text, and half a second later the game starts. The millisecond accumulator is shared by
// every game window of the program (it is not reset when a countdown starts or is stopped).
#include <QString>

#include <optional>

struct CountdownPoint {
    int left = 0;
    int top = 0;
    bool operator==(const CountdownPoint&) const = default;
};

// Where the countdown window goes. Placement 0 centres it on the playing area; placement 1 (the Chase
// window) sets its left edge. Any other placement leaves it where it is (no answer).
std::optional<CountdownPoint> CountdownPlacement(int placement, int windowLeft, int windowTop, int leftPanelWidth,
                                                 int headerHeight, int countdownWidth, int countdownHeight);

// A countdown value as the time panel shows it: "nn:ss" (value / 60 minutes, value mod 60 seconds).
QString CountdownTimeText(int value);

class CountdownModel {
public:
    static constexpr int kStartValue = 5;
    static constexpr int kTickMs = 100;
    static constexpr int kGoFontLength = 6;

    struct Step {
        std::optional<QString> label; // new caption of the go label (none: unchanged)
        int fontReduction = 0;        // points to take off the go label's font this tick
        QString timeText;             // the time panel
        bool startGame = false;       // the countdown is over: set the game running
    };

    // The program-wide millisecond accumulator.
    static int& SharedAccumulator();

    explicit CountdownModel(int* accumulator = &SharedAccumulator()) : m_accumulator(accumulator) {}

    // Back to the start value (the accumulator is left alone).
    void Start() { m_value = m_startValue; }
    void Reset() { m_value = m_startValue; }
    // One 100 ms tick; `goText` is the translated go text.
    Step Tick(const QString& goText);

    int Value() const { return m_value; }
    int StartValue() const { return m_startValue; }
    int Accumulator() const { return *m_accumulator; }

private:
    int* m_accumulator;
    int m_value = kStartValue;
    int m_startValue = kStartValue;
};

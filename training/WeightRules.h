#pragma once
// The rules of the weight measurement as pure code: the steady-reading window, the weight and BMI texts
// with their rounding, the BMI classes, the height entry in centimetres or in feet and inches, and the
// values that go to the card. CQelBWeightCtrl calls them and moves the results into its window.
//
// Units: SI (centimetres, kilograms) or imperial (feet and inches, pounds); with imperial units the
// force is scaled to pounds before any rule sees it, so the steadiness thresholds apply to the scaled
// values. Heights: 60 to 230 cm; 1 to 131 inches in all (0 ft 1 in to 10 ft 11 in).
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

enum class BmiClass { Underweight = 0, Normal, Overweight, Obese1, Obese2, Obese3 };

class WeightRules {
public:
    static constexpr double kNewtonsPerKilogram = 9.8;
    static constexpr double kPoundsPerKilogram = 2.202643171806167; // 1 / 0.454
    static constexpr double kKilogramsPerPound = 0.454;
    static constexpr double kInchesPerCentimetre = 0.3937007874;
    static constexpr double kCentimetresPerInch = 2.54;

    // A number as fixed-point text with `decimals` decimals, rounded half away from zero at the decimal
    // the text shows (after cutting the value to 15 significant digits, so 24.95 reads as 24.95).
    static QString FixedText(double value, int decimals);

    // The force of one tick in the unit of the screen: newtons with SI units, else trunc(F x 2.2026...).
    static int ScaledForce(int forceN, bool si);
    // A weight in whole units (kilograms or pounds), rounded once: trunc(weight + 0.5), as the card's
    // record gets it. The live panel, the result dialog and the card all show this number.
    static int WholeUnits(double weight);
    // The live weight panel: F / 9.8 in whole units (F already scaled).
    static QString LiveWeightText(int scaledForce);
    // The weight of the result dialog in whole units (kilograms or pounds).
    static QString ResultWeightText(double weight);

    // BMI of a weight (kilograms with SI units, pounds without) and a height in centimetres; none for a
    // height of 0 or less.
    static std::optional<double> Bmi(double weight, int heightCm, bool si);
    // The BMI rounded to the one decimal the result shows (the same rounding as FixedText).
    static double ShownBmi(double bmi);
    // The class of the BMI as shown: 24.96 reads "25.0" and is therefore overweight.
    static BmiClass ClassOf(double bmi);
    // "24.9 Normal"; "-" when there is no BMI.
    static QString BmiText(std::optional<double> bmi, const QString& className);

    // What the card gets for a weight in kilograms: the record's whole kilograms (WholeUnits) and the
    // exercise result in tenths (weight x 10, truncated).
    static int CardWeightKilograms(double kilograms);
    static int CardResult(double kilograms);
};

// The height as the weight window shows and changes it.
class HeightEntry {
public:
    static constexpr int kDefaultCm = 175;
    static constexpr int kMinCm = 60;
    static constexpr int kMaxCm = 230;
    static constexpr int kMinInches = 1;   // 0 ft 1 in
    static constexpr int kMaxInches = 131; // 10 ft 11 in

    // Without a person: 175 cm, or 5 ft 8 in (68.9 inches cut, without rounding).
    static HeightEntry Default(bool si);
    // A person's height: centimetres, or feet and rounded inches (12 inches carried into the feet).
    static HeightEntry ForPerson(int heightCm, bool si);
    static HeightEntry Metric(int centimetres) { return HeightEntry(true, centimetres, 0); }
    static HeightEntry Imperial(int feet, int inches) { return HeightEntry(false, feet, inches); }

    bool Si() const { return m_si; }
    int Height() const { return m_height; } // centimetres (SI) or whole feet
    int Inches() const { return m_inches; } // beyond the feet (imperial)
    int TotalInches() const { return m_height * 12 + m_inches; }
    // The chart's x value: centimetres, or inches in all.
    int ChartHeight() const { return m_si ? m_height : TotalInches(); }
    // Centimetres for the BMI: the height itself, or trunc(feet x 12 x 2.54 + inches x 2.54).
    int HeightCm() const;

    // The buttons; each answers whether the height changed (it stays within the bounds above).
    bool Up();
    bool Down();
    bool InchUp();
    bool InchDown();

private:
    HeightEntry(bool si, int height, int inches) : m_si(si), m_height(height), m_inches(inches) {}
    bool SetTotalInches(int total);

    bool m_si;
    int m_height;
    int m_inches;
};

// The steadiness window over the last 10 force values. A reading counts only when the measurement's
// time has moved on since the last one counted: a stalled stream or a finished measurement repeats its
// last sample, which must never add up to a result.
class SteadyReading {
public:
    static constexpr int kWindow = 10;
    static constexpr int kTolerance = 30;   // the sum must stay strictly within +-30 of the previous one
    static constexpr int kMinSum = 1000;    // below it nobody stands on the platform
    static constexpr int kDoneCount = 300;  // a result once the count has passed it
    static constexpr int kRestartCount = 10;

    enum class Outcome {
        Repeated, // same measurement time as the last reading: nothing counted
        Filling,  // the first values of the window
        Steady,
        Unsteady, // the count starts again from 10
        Done,     // steady long enough: the result
    };

    // A new measurement: the window zeroed, nothing seen yet.
    void Start();
    Outcome Add(std::uint32_t elapsedMs, int force);

    int Count() const { return m_count; }
    std::int64_t WindowSum() const { return m_sum; }
    std::int64_t PreviousSum() const { return m_previousSum; }

private:
    std::array<int, kWindow> m_window{};
    int m_count = 0;
    std::int64_t m_sum = 0;
    std::int64_t m_previousSum = 0;
    std::optional<std::uint32_t> m_lastElapsed;
};

/*
 * Converts forces, weights and heights between SI and imperial units and formats them as the
 * screens show them, computes and classes the body-mass index, steps a height entry within its
 * limits, and judges from a sliding window of force samples when a reading holds steady. The text
 * rounding goes through 15 significant digits, and the BMI class is taken from the shown
 * one-decimal value, so a class and its caption agree.
 */
#include "training/WeightRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A value cut toward zero and held within the 32-bit range (forces come from 16-bit samples and gains of
// any size).
int TruncateClamped(double value)
{
    // NaN would make the cast undefined, so it becomes 0; clamping before the cast does the same
    // for values beyond the int range.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// The value cut to 15 significant digits, as the number-to-text conversion of the screens sees it.
double Significant15(double value)
{
    char text[64];
    // %.14e prints one digit before the point and 14 after, so reading it back drops binary noise
    // past 15 significant digits.
    std::snprintf(text, sizeof text, "%.14e", value);
    return std::strtod(text, nullptr);
}

constexpr double kBmiEdges[] = {18.5, 25.0, 30.0, 35.0, 40.0};

} // namespace

QString WeightRules::FixedText(double value, int decimals)
{
    // Infinities and NaN skip the rounding and use Qt's own text.
    if (!std::isfinite(value))
        return QString::number(value);
    const double scale = std::pow(10.0, decimals);
    // Cutting the scaled product as well turns a result such as 267.49999999999997 into 267.5, so
    // 2.675 with two decimals shows as 2.68.
    const double scaled = Significant15(Significant15(value) * scale);
    // Halves round away from zero: 267.5 becomes 268 and -267.5 becomes -268.
    double rounded = scaled >= 0.0 ? std::floor(scaled + 0.5) : -std::floor(-scaled + 0.5);
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    return QString::number(rounded / scale, 'f', decimals);
}

int WeightRules::ScaledForce(int forceN, bool si)
{
    return si ? forceN : TruncateClamped(forceN * kPoundsPerKilogram);
}

int WeightRules::WholeUnits(double weight)
{
    // Adding 0.5 and cutting toward zero rounds positive weights half up (70.5 gives 71), while
    // -2.7 gives -2.
    return TruncateClamped(weight + 0.5);
}

QString WeightRules::LiveWeightText(int scaledForce)
{
    return QString::number(WholeUnits(scaledForce / kNewtonsPerKilogram));
}

QString WeightRules::ResultWeightText(double weight)
{
    return QString::number(WholeUnits(weight));
}

std::optional<double> WeightRules::Bmi(double weight, int heightCm, bool si)
{
    // A zero or negative height has no BMI, and BmiText then shows "-".
    if (heightCm <= 0)
        return std::nullopt;
    const double metres = heightCm * 0.01;
    const double kilograms = si ? weight : weight * kKilogramsPerPound;
    return kilograms / (metres * metres);
}

double WeightRules::ShownBmi(double bmi)
{
    return FixedText(bmi, 1).toDouble();
}

BmiClass WeightRules::ClassOf(double bmi)
{
    // Classing the shown value means 24.96, shown as 25.0, falls into class 2. An edge value
    // belongs to the class above it, giving classes 0 to 5.
    bmi = ShownBmi(bmi);
    int index = 0;
    for (double edge : kBmiEdges) {
        if (bmi < edge)
            break;
        ++index;
    }
    return static_cast<BmiClass>(index);
}

QString WeightRules::BmiText(std::optional<double> bmi, const QString& className)
{
    if (!bmi)
        return QStringLiteral("-");
    return FixedText(*bmi, 1) + QLatin1Char(' ') + className;
}

int WeightRules::CardWeightKilograms(double kilograms)
{
    return WholeUnits(kilograms);
}

int WeightRules::CardResult(double kilograms)
{
    // The card takes tenths cut toward zero: 72.38 kg gives 723.
    return TruncateClamped(kilograms * 10.0);
}

// ---- height entry

HeightEntry HeightEntry::Default(bool si)
{
    if (si)
        return HeightEntry(true, kDefaultCm, 0);
    const double inches = kDefaultCm * WeightRules::kInchesPerCentimetre;
    const int feet = static_cast<int>(std::trunc(inches / 12.0));
    return HeightEntry(false, feet, static_cast<int>(std::trunc(inches - feet * 12)));
}

HeightEntry HeightEntry::ForPerson(int heightCm, bool si)
{
    if (si)
        return HeightEntry(true, heightCm, 0);
    const double inches = heightCm * WeightRules::kInchesPerCentimetre;
    int feet = static_cast<int>(std::trunc(inches * (1.0 / 12.0)));
    // Unlike Default, the leftover inches are rounded here, not cut.
    int rest = static_cast<int>(std::trunc(inches - feet * 12 + 0.5));
    // 152 cm is 59.84 inches: 4 ft and 11.84 rounds to 12 inches, which is 5 ft 0 in.
    if (rest >= 12) {
        feet += rest / 12;
        rest %= 12;
    }
    return HeightEntry(false, feet, rest);
}

int HeightEntry::HeightCm() const
{
    if (m_si)
        return m_height;
    return static_cast<int>(std::trunc(m_height * 12 * WeightRules::kCentimetresPerInch +
                                       m_inches * WeightRules::kCentimetresPerInch));
}

bool HeightEntry::SetTotalInches(int total)
{
    // A total out of range leaves the entry unchanged.
    if (total < kMinInches || total > kMaxInches)
        return false;
    m_height = total / 12;
    m_inches = total % 12;
    return true;
}

bool HeightEntry::Up()
{
    if (m_si) {
        if (m_height >= kMaxCm)
            return false;
        ++m_height;
        return true;
    }
    // A foot step that would cross a limit is refused whole rather than clamped.
    return SetTotalInches(TotalInches() + 12);
}

bool HeightEntry::Down()
{
    if (m_si) {
        if (m_height <= kMinCm)
            return false;
        --m_height;
        return true;
    }
    return SetTotalInches(TotalInches() - 12);
}

bool HeightEntry::InchUp()
{
    // Inch steps exist only in imperial mode and always answer false in SI mode.
    return !m_si && SetTotalInches(TotalInches() + 1);
}

bool HeightEntry::InchDown()
{
    return !m_si && SetTotalInches(TotalInches() - 1);
}

// ---- steadiness

void SteadyReading::Start()
{
    m_window.fill(0);
    m_count = 0;
    m_sum = 0;
    m_previousSum = 0;
    m_lastElapsed.reset();
}

SteadyReading::Outcome SteadyReading::Add(std::uint32_t elapsedMs, int force)
{
    // A sample with the same elapsed time as the last one is the same set read again and is not
    // counted.
    if (m_lastElapsed && *m_lastElapsed == elapsedMs)
        return Outcome::Repeated;
    m_lastElapsed = elapsedMs;

    if (m_count < kWindow - 1) {
        m_window[std::size_t(m_count)] = force;
        ++m_count;
        m_previousSum = 0;
        return Outcome::Filling;
    }

    // Drops the oldest value, puts the newest last and sums the whole window again.
    for (int i = 0; i < kWindow - 1; ++i)
        m_window[std::size_t(i)] = m_window[std::size_t(i) + 1];
    m_window[kWindow - 1] = force;
    m_sum = 0;
    for (int v : m_window)
        m_sum += v;

    // The first full window compares against a previous sum of 0.
    const bool steady = m_previousSum - kTolerance < m_sum && m_sum < m_previousSum + kTolerance && m_sum >= kMinSum;
    // An unsteady window sets the count back, so Done needs steady windows again until the count
    // passes kDoneCount.
    if (!steady)
        m_count = kRestartCount;
    m_previousSum = m_sum;
    if (m_sum > kMinSum && m_count > kDoneCount)
        return Outcome::Done;
    ++m_count;
    return steady ? Outcome::Steady : Outcome::Unsteady;
}

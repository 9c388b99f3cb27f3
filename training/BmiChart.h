#pragma once
// The body-mass-index chart of the weight window as chart models: the six BMI class areas stacked over
// the height, the dotted grid and the axes in one model that changes only when the chart is built, and
// the person's point in a second model of its own, drawn over the first one's plot with the same ranges.
// The controller moves and sizes the point on every tick; the window draws the static model once and
// repaints only around the point (training/forms/BmiChartView).
//
// Heights in centimetres and weights in kilograms with SI units; inches and pounds without.
#include "port/ChartModel.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

enum class BmiClass;

class BmiChart {
public:
    static constexpr int kClassCount = 6;
    static constexpr int kPersonPointSize = 20; // pixels, at each start and after an unsteady reading
    static constexpr int kSmallestPoint = 8;    // the point shrinks by 1 pixel a second down to 8
    static constexpr int kFirstHeightCm = 120;  // the class areas run from 120 to 214 cm
    static constexpr int kLastHeightCm = 214;
    static constexpr double kTopWeightKg = 200.0;
    static constexpr double kAxisIncrement = 5.0;

    // Colour, series title and upper BMI edge of each class (the last one runs to the top of the chart).
    static QColor ClassColour(BmiClass bmiClass);
    static QString ClassTitle(BmiClass bmiClass);
    static double ClassUpperEdge(BmiClass bmiClass);

    struct Ranges {
        double weightMin, weightMax; // left axis
        double heightMin, heightMax; // bottom axis
    };
    // Axis ranges for a person's weight in grams and height in centimetres (none: 30-160 kg, 130-210 cm),
    // converted to pounds and inches without SI units.
    static Ranges RangesFor(std::optional<int> weightGrams, std::optional<int> heightCm, bool si);

    // The label of a value of the bottom axis: the chart's own text, or feet and inches (5' 10") without
    // SI units.
    static QString HeightLabel(double value, bool si);

    BmiChart();
    BmiChart(const BmiChart&) = delete;
    BmiChart& operator=(const BmiChart&) = delete;

    port::ChartModel& model() { return m_model; }
    const port::ChartModel& model() const { return m_model; }
    port::ChartModel& personModel() { return m_personModel; }
    const port::ChartModel& personModel() const { return m_personModel; }
    const std::array<port::ChartAreaSeries*, kClassCount>& areas() const { return m_areas; }
    port::ChartPointSeries& person() { return *m_person; }
    const port::ChartPointSeries& person() const { return *m_person; }

    // Builds the areas, the grid and the ranges for a person (height in cm, weight in grams; none
    // without a person). The person's point is removed.
    void Build(std::optional<int> weightGrams, std::optional<int> heightCm, bool si);
    bool Si() const { return m_si; }

    void SetAxisTitles(const QString& height, const QString& weight);

    // The person's point at (height, weight) in chart units: the one point moves (it is added the first
    // time). Nothing changes, and nothing is repainted, when it is already there.
    void PlacePerson(double height, double weight);
    void SetPersonSize(int pixels);
    int PersonSize() const { return m_person->pointerWidth(); }

private:
    void ApplyRanges(const Ranges& ranges);

    port::ChartModel m_model;
    port::ChartModel m_personModel;
    std::array<port::ChartAreaSeries*, kClassCount> m_areas{};
    port::ChartPointSeries* m_person = nullptr;
    bool m_si = true;
};

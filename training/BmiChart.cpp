/*
 * Builds a BMI chart from two overlaid chart models: the main one holds one stacked area per
 * weight class across a span of heights plus dotted grid lines, and a transparent one without axes
 * holds a single point for the person. ApplyRanges gives both models the same axis ranges, so the
 * point lines up with the areas. The constructor sets styles and default metric ranges; Build
 * fills the series in the chosen units and widens the ranges to fit a weight or height, after
 * which PlacePerson and SetPersonSize move and size the point. The units flag Build stores is also
 * read by the axis-label hook.
 */
#include "training/BmiChart.h"

#include "training/WeightRules.h"

#include <cmath>

namespace {

struct ClassStyle {
    QColor colour;
    const char* title;
    double upperEdge; // BMI; the last class runs to the top of the chart
};

// Indexed by int(BmiClass), so the order must match the class order; the last edge is not used by
// Build, which fills the top class up to kTopWeightKg.
const ClassStyle kClasses[BmiChart::kClassCount] = {
    {QColor(192, 192, 255), "Underweight", 18.4},   {QColor(30, 250, 51), "Normal", 24.9},
    {QColor(170, 250, 30), "Overweight", 29.9},     {QColor(242, 250, 30), "Obese Class I", 34.9},
    {QColor(250, 170, 30), "Obese Class II", 39.9}, {QColor(250, 56, 30), "Obese Class III", 0.0},
};

const QColor kBackground(255, 255, 255);
const QColor kPlot(255, 255, 255);

} // namespace

QColor BmiChart::ClassColour(BmiClass bmiClass) { return kClasses[int(bmiClass)].colour; }
QString BmiChart::ClassTitle(BmiClass bmiClass) { return QString::fromLatin1(kClasses[int(bmiClass)].title); }
double BmiChart::ClassUpperEdge(BmiClass bmiClass) { return kClasses[int(bmiClass)].upperEdge; }

// Defaults are 30 to 160 kg and 130 to 210 cm in display units; a value beyond either end moves
// that end 10 units past it. Example: 175500 g gives 175 kg, so the weight range becomes 30 to
// 185.
BmiChart::Ranges BmiChart::RangesFor(std::optional<int> weightGrams, std::optional<int> heightCm, bool si)
{
    const double kw = si ? 1.0 : WeightRules::kPoundsPerKilogram;
    const double kh = si ? 1.0 : WeightRules::kInchesPerCentimetre;
    Ranges r{30 * kw, 160 * kw, 130 * kh, 210 * kh};
    if (weightGrams) {
        const double w = (*weightGrams / 1000) * kw; // whole kilograms, as the person record holds them
        r.weightMax = w < 160 * kw ? 160 * kw : w + 10 * kw;
        r.weightMin = w > 30 * kw ? 30 * kw : w - 10 * kw;
    }
    if (heightCm) {
        const double h = *heightCm * kh;
        r.heightMax = h < 210 * kh ? 210 * kh : h + 10 * kh;
        r.heightMin = h > 130 * kh ? 130 * kh : h - 10 * kh;
    }
    return r;
}

// The imperial value is in inches: 70.9 gives 5 feet and trunc(10.9) = 10 inches, shown as 5' 10".
QString BmiChart::HeightLabel(double value, bool si)
{
    if (si)
        return port::ChartAxis::defaultLabelText(value);
    const int feet = static_cast<int>(std::trunc(value / 12.0));
    const int inches = static_cast<int>(std::trunc(value - feet * 12));
    return QString::number(feet) + QStringLiteral("' ") + QString::number(inches) + QLatin1Char('"');
}

BmiChart::BmiChart()
{
    m_model.setBackgroundColor(kBackground);
    m_model.setPlotColor(kPlot);
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(16);
    m_model.setFont(font);
    for (port::ChartAxis* axis : {&m_model.bottomAxis(), &m_model.leftAxis()}) {
        axis->setIncrement(kAxisIncrement);
        axis->setGridVisible(false);
    }
    // Only imperial heights get feet-and-inch labels; weights and metric heights keep the default
    // text. The flag is read when labels are drawn, so the last Build decides.
    m_model.setAxisLabelHook([this](port::ChartAxisId axis, double value, QString& text) {
        if (axis == port::ChartAxisId::Bottom && !m_si)
            text = HeightLabel(value, false);
    });

    // The person's model: no axes and no backgrounds, so that it lies over the chart's plot.
    m_personModel.setBackgroundColor(Qt::transparent);
    m_personModel.setPlotColor(Qt::transparent);
    for (port::ChartAxis* axis : {&m_personModel.bottomAxis(), &m_personModel.leftAxis()}) {
        axis->setLabelsVisible(false);
        axis->setLineVisible(false);
        axis->setGridVisible(false);
    }
    m_person = &m_personModel.add<port::ChartPointSeries>();
    m_person->setTitle(QStringLiteral("You"));
    m_person->setColor(Qt::black);
    m_person->setPointer(port::ChartPointSeries::Pointer::Circle);
    m_person->setPointerSize(kPersonPointSize, kPersonPointSize);
    m_person->setPointerPen({Qt::black, 1, Qt::SolidLine, true});

    // Default metric ranges with no person, so the chart has axes before the first Build.
    ApplyRanges(RangesFor(std::nullopt, std::nullopt, true));
}

void BmiChart::ApplyRanges(const Ranges& r)
{
    m_model.leftAxis().setMinMax(r.weightMin, r.weightMax);
    m_model.bottomAxis().setMinMax(r.heightMin, r.heightMax);
    m_personModel.leftAxis().setMinMax(r.weightMin, r.weightMax);
    m_personModel.bottomAxis().setMinMax(r.heightMin, r.heightMax);
}

void BmiChart::Build(std::optional<int> weightGrams, std::optional<int> heightCm, bool si)
{
    m_si = si;
    while (m_model.seriesCount() > 0)
        m_model.remove(m_model.series(m_model.seriesCount() - 1));
    m_person->clear();
    m_person->setPointerSize(kPersonPointSize, kPersonPointSize);

    const double kw = si ? 1.0 : WeightRules::kPoundsPerKilogram;
    const double kh = si ? 1.0 : WeightRules::kInchesPerCentimetre;

    // Areas are stacked, so each one stores its class's thickness above the previous class rather
    // than its upper weight.
    for (int c = 0; c < kClassCount; ++c) {
        auto& area = m_model.add<port::ChartAreaSeries>();
        area.setTitle(QString::fromLatin1(kClasses[c].title));
        area.setColor(kClasses[c].colour);
        area.setStacked(true);
        area.setLinesVisible(false);
        m_areas[std::size_t(c)] = &area;
    }
    for (int h = kFirstHeightCm; h <= kLastHeightCm; ++h) {
        // Each class's upper weight is its BMI edge times height squared in metres. At 170 cm, m2
        // = 2.89: underweight ends at 53.18 kg and normal adds 71.96 - 53.18 = 18.79 kg.
        const double m2 = (h * 0.01) * (h * 0.01);
        double below = 0.0; // kilograms under this class's area
        for (int c = 0; c < kClassCount; ++c) {
            double thickness = 0.0;
            if (c < kClassCount - 1) {
                const double upper = kClasses[c].upperEdge * m2;
                thickness = upper - below;
                below = upper;
            } else {
                // The top class fills up to kTopWeightKg and never gets a negative thickness.
                thickness = std::max(0.0, kTopWeightKg - below);
            }
            m_areas[std::size_t(c)]->addXY(h * kh, thickness * kw);
        }
    }

    auto dotted = [this](double x0, double y0, double x1, double y1) {
        auto& line = m_model.add<port::ChartLineSeries>();
        line.setTitle(QStringLiteral("Grid"));
        line.setColor(Qt::black);
        line.setPenStyle(Qt::DotLine);
        line.addXY(x0, y0);
        line.addXY(x1, y1);
    };
    // Vertical grid lines every 10 cm from 120 to 210 cm, and horizontal ones every 10 kg up to
    // 190 kg.
    for (int h = 120; h <= 210; h += 10)
        dotted(h * kh, kTopWeightKg * kw, h * kh, 0.0);
    for (int w = 0; w <= 190; w += 10)
        dotted(120 * kh, w * kw, 210 * kh, w * kw);

    ApplyRanges(RangesFor(weightGrams, heightCm, si));
    // Labels every 5 units; the pound axis spans 2.2 times as many, so its labels would overlap at 5:
    // every fourth one is shown, as a chart drops labels that do not fit.
    m_model.leftAxis().setIncrement(si ? kAxisIncrement : 4 * kAxisIncrement);
}

void BmiChart::SetAxisTitles(const QString& height, const QString& weight)
{
    m_model.bottomAxis().setTitle(height);
    m_model.leftAxis().setTitle(weight);
}

void BmiChart::PlacePerson(double height, double weight)
{
    const auto& points = m_person->points();
    // An unchanged single point is left alone instead of being cleared and added again.
    if (points.size() == 1 && points.front() == QPointF(height, weight))
        return;
    m_person->setAutoRepaint(false);
    m_person->clear();
    m_person->setAutoRepaint(true);
    m_person->addXY(height, weight);
}

void BmiChart::SetPersonSize(int pixels)
{
    // Resizes only when either the size PersonSize reports or the pointer height differs from the
    // request.
    if (PersonSize() == pixels && m_person->pointerHeight() == pixels)
        return;
    m_person->setPointerSize(pixels, pixels);
}

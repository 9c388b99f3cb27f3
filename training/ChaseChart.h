#pragma once
// The course view of the Chase game as a chart model: the platform outline, the course outline, the
// target, the trail of the centre of pressure and one circle per sensor. The controller moves the
// series; the game window shows the model (port/ChartView.h).
#include "port/ChartModel.h"
#include "training/TrainerPlatform.h"

#include <QPointF>

#include <vector>

class ChaseChart {
public:
    static constexpr int kTrailPoints = 14;
    static constexpr std::uint32_t kTargetColour = 16700348;  // fill of the target
    static constexpr std::uint32_t kSensorColour = 16711680;  // pen of the sensor circles (blue)
    // Before the first range is set the axes lie at +-330 (bottom) and +-300 (left).
    static constexpr double kInitialBottom = 330.0;
    static constexpr double kInitialLeft = 300.0;

    ChaseChart();
    ChaseChart(const ChaseChart&) = delete;
    ChaseChart& operator=(const ChaseChart&) = delete;

    port::ChartModel& model() { return model_; }
    const port::ChartModel& model() const { return model_; }
    port::ChartShapeSeries& platformArea() { return *platformArea_; } // SeriesPlatformArea
    port::ChartShapeSeries& courseOutline() { return *course_; }      // Series2
    port::ChartShapeSeries& target() { return *target_; }             // BoxSeries
    port::ChartFastLineSeries& trail() { return *trail_; }            // SeriesPosturogram
    const std::vector<port::ChartShapeSeries*>& sensors() const { return sensors_; }

    // The platform outline and one circle per sensor (diameter 20 mm) from the parameter block:
    // an inverted triangle for 3 sensors, a rectangle for 4, no outline (and no circles) otherwise.
    // Circles of an earlier call are replaced.
    void DrawSensors(int sensorCount, const SensorLayout& sensors, bool si);

private:
    port::ChartModel model_;
    port::ChartShapeSeries* platformArea_ = nullptr;
    port::ChartShapeSeries* course_ = nullptr;
    port::ChartShapeSeries* target_ = nullptr;
    port::ChartFastLineSeries* trail_ = nullptr;
    std::vector<port::ChartShapeSeries*> sensors_;
};

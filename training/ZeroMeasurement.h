#pragma once
// The zero (tare) measurement: with nothing on the platform it sends the board's zeroing command,
// measures for 2 seconds, takes the mean raw reading of every sensor as that sensor's zero offset and
// writes the parameter memory back to the board. It drives the platform link itself (no game
// controller); TZeroMeasurementForm (training/forms/) is its thin window, opened from the settings window.
//
// Results: 1 when the offsets were taken, 2 when the window closes after a failure. A measurement with
// fewer than two samples, a time-out or a write that fails twice changes nothing on the board; after any
// of them, and after a platform that cannot be brought up, the next touch of OK closes the window with 2.
// Main thread only; the finished callback runs there too.
#include "training/TrainerDialogs.h"
#include "training/ZeroPlatform.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace port {
class MessageSink;
class Timer;
class TimerFactory;
} // namespace port

class BeepThread;

// What the zero measurement asks of its window.
class ZeroMeasurementView {
public:
    virtual ~ZeroMeasurementView() = default;
    // ZeroLabel: replaces the instruction text.
    virtual void ShowLabel(const QString& text) = 0;
    // ProgressBar (0 to 2500).
    virtual void SetProgress(int position) = 0;
    virtual void HideProgress() = 0;
    // The OK picture takes touches only while enabled.
    virtual void SetOkEnabled(bool enabled) = 0;
    // Ends the modal window with this result (it closes once the running handler returns).
    virtual void Close(int result) = 0;
};

struct ZeroMeasurementEnvironment {
    ZeroPlatform* platform = nullptr;      // required
    TrainerDialogs* dialogs = nullptr;     // required: texts and the mouse cursor
    port::TimerFactory* timers = nullptr;  // null: Qt timers
    port::MessageSink* messages = nullptr; // null: the installed message sink
};

class ZeroMeasurement {
public:
    static constexpr const char* kWindowName = "ZeroMeasurementForm";
    static constexpr const char* kErrorWindow = "ErrorFrm";
    static constexpr std::uint32_t kMeasurementMs = 2000;
    static constexpr int kTickMs = 100;
    static constexpr int kTimeOutMs = 6000;
    static constexpr int kProgressMax = 2500;
    static constexpr int kResultTaken = 1;
    static constexpr int kResultFailed = 2;
    // Channel status bits that together mark a sensor that is not connected.
    static constexpr std::uint8_t kNotConnectedBits = 0x0A;

    // Clears the platform's callbacks (frame, finished, first frame). sound may be null (no click).
    ZeroMeasurement(ZeroMeasurementView& view, BeepThread* sound, const ZeroMeasurementEnvironment& environment);
    // Clears the three callbacks and stops the platform measurement.
    ~ZeroMeasurement();
    ZeroMeasurement(const ZeroMeasurement&) = delete;
    ZeroMeasurement& operator=(const ZeroMeasurement&) = delete;

    // Window events.
    void OkImageClick();
    void ZeroTimerTimer();

    // Steps, public for tests.
    void StartZeroMeasurement();
    bool Prepare(bool configure, bool zero, bool start);
    bool ConfigurePlatform();
    void OnZeroMeasured();

    // The mean of samples 0 .. writeIndex - 1 of each of the first sensorCount rings (remainder dropped;
    // the newest sample, at the write index, is left out). Empty when that leaves nothing to average
    // (write index 0 or -1) or a ring is shorter than the write index.
    static std::optional<std::vector<std::uint16_t>> ZeroOffsets(const std::vector<std::vector<std::uint16_t>>& rings,
                                                                  std::int32_t writeIndex);
    // "Sensors: " + the numbers (1-based) of the sensors whose status has both not-connected bits + "\nnot
    // connected"; empty when every sensor is connected.
    static QString NotConnectedText(const std::vector<std::uint8_t>& statuses);

    // State, for the window and tests.
    bool IsFailed() const { return m_failed; }
    bool IsMeasuring() const { return m_measuring; }
    int Elapsed() const { return m_elapsed; }
    int Progress() const { return m_progress; }
    bool TimerActive() const;
    QString Text(const char* window, const char* key) const;

private:
    void EndMeasurement(); // timer off, the OK picture back
    void Fail(const QString& label);
    void CloseWith(int result);

    ZeroMeasurementView& m_view;
    BeepThread* m_sound;
    ZeroPlatform& m_platform;
    TrainerDialogs& m_dialogs;
    port::MessageSink* m_messages;
    std::unique_ptr<port::Timer> m_timer;

    bool m_failed = false;    // the next touch of OK closes the window with 2
    bool m_measuring = false; // from the start of the 2-second measurement to its end or time-out
    bool m_closed = false;
    std::int32_t m_elapsed = 0; // milliseconds counted by the timer
    int m_progress = 0;
};

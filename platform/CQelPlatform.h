#pragma once
// The process-wide platform object: the board link and the host's copy of the board's parameter memory
// (sensor count, sensor positions, gains and zero offsets), with the bring-up sequence that every screen
// and the shell's start-up check run.
#include "platform/MainThreadHandoff.h"
#include "platform/QDConnectionCtrl.h"
#include "port/Clock.h"
#include "port/FtDriver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace port {
class SimBridge;
}

// One sensor's record in the parameter memory (14 bytes, little-endian).
struct SensorParams {
    std::int16_t PosX = 0;  // millimetres
    std::int16_t PosY = 0;
    float Gain = 0.0f;      // newtons per raw count
    std::uint8_t Reserved[4] = {};
    std::uint16_t Zero = 0; // raw value of the unloaded sensor

    // (raw - Zero) * Gain, the difference taken signed.
    double Force(std::uint16_t raw) const { return (static_cast<int>(raw) - static_cast<int>(Zero)) * static_cast<double>(Gain); }
};

// The host's 128-byte copy of the 125-byte parameter memory, decoded byte by byte.
class PlatformParams {
public:
    static constexpr int kSize = 128;
    static constexpr int kBoardSize = 125;
    static constexpr int kSensorCountAt = 41;
    static constexpr int kSensorsAt = 69;
    static constexpr int kSensorSize = 14;

    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }

    std::uint8_t SensorCount() const { return bytes_[kSensorCountAt]; }
    void SetSensorCount(std::uint8_t count) { bytes_[kSensorCountAt] = count; }
    SensorParams Sensor(int index) const; // index 0..3
    void SetSensor(int index, const SensorParams& sensor);
    // False while the block holds no sensor count or sensor 0 sits at (0, 0).
    bool Loaded() const;
    // Channel mask for the sensor count: 7 for 3, 15 for 4, 0 for any other count.
    std::uint8_t ChannelMask() const;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

// What one caller's bring-up does (steps: 1 connect, with one port cycle and retry; 2 EEPROM and device
// information; 3 callbacks; 4 pause; 5 read the parameters; 6 pause 500 ms; 7 configure; 8 zero; 9 start).
struct BringUp {
    bool readDevice = true;          // step 2
    bool installCallbacks = true;    // step 3
    int pauseMs = 500;               // step 4
    bool readParameters = true;      // step 5
    bool parametersDecide = true;    // a failed step 5 fails the bring-up
    int pauseAfterReadMs = 500;      // step 6 (only after step 5)
    bool configure = false;          // step 7
    bool zero = false;               // step 8
    std::function<bool()> start;     // step 9 when set: the caller's measurement start
    FrameCallback finished;          // step 3: the caller's finished callback
    NotifyCallback firstFrame;       // step 3: the caller's first-frame callback

    // A game controller or the weight measurement: steps 1-9.
    static BringUp Screen(bool configure, bool zero, std::function<bool()> start, FrameCallback finished,
                          NotifyCallback firstFrame = nullptr);
    // The zero measurement: steps 1-4 (pause 1000 ms), 5 without its pause, 7 and 8; it starts its own
    // measurement afterwards. Step 5 reads the block of the board now attached (it may have been pulled
    // and put back, or be another board): the offsets are written over that block, and a block not read
    // since the link came up is never written.
    static BringUp ZeroMeasurement(bool configure, bool zero, FrameCallback finished);
    // The shell's start-up check: steps 1 and 5; only step 1 decides.
    static BringUp ShellStartUp();
};

class CQelPlatform {
public:
    // The process-wide object, made on the first call with the configured driver (see Configure).
    static CQelPlatform* GetInstance();
    // Before the first GetInstance (or after Shutdown, for a new object): the driver, clock and main-thread
    // handover the process-wide object uses. Without it GetInstance picks the bridge with port::chooseFtDriver (the real one when libftdi1
    // finds it, else the simulated board), the system clock and the queued handover.
    static void Configure(std::unique_ptr<port::FtDriver> driver, port::Clock* clock = nullptr,
                          MainThreadHandoff* handoff = nullptr);
    // The simulated bridge of the process-wide object, or null when it drives a real bridge. The shell
    // feeds the mouse pointer into it (SimBridge::setLoad).
    static port::SimBridge* Simulator();
    // Ends the process-wide object and its reader thread (before QApplication goes); GetInstance answers
    // null afterwards until Configure is called again.
    static void Shutdown();

    CQelPlatform(port::FtDriver& driver, port::Clock& clock, MainThreadHandoff& handoff);
    ~CQelPlatform();

    PlatformParams* GetParams() { return &params_; }
    QDConnectionCtrl* GetConnection() { return &link_; }

    // Runs a bring-up; false at the first failing step (the link stays as far as it got). When a step
    // fails on an answer mixed with data frames (the board still streams from before its bridge was
    // unplugged and plugged back), the stream is stopped and the bring-up runs once more.
    bool Start(const BringUp& steps);
    // Step 7: sampling at 50 a second for the block's 3 or 4 sensors; any other count fails unsent.
    bool ConfigureSampling();
    // Writes the block back to the board (refused unless it was read completely, see QDConnectionCtrl).
    bool WriteParams() { return link_.WriteParameters(params_.Bytes()); }

private:
    enum class Outcome { Done, Failed, BoardStreams };
    // One run of the steps; BoardStreams (only when another try follows) where a step failed on an answer
    // mixed with data frames, even a step that does not decide.
    Outcome Attempt(const BringUp& steps, bool lastTry);
    bool ConnectWithRetry();

    port::Clock& clock_;
    PlatformParams params_;
    QDConnectionCtrl link_;
};

#pragma once
// Fades one window in or out, or dims the screen behind it, one step every 7 ms on the main thread.
// Fades run only above graphics level 0; at level 0 (always, in this system) a fade does not start
// and the fader reports itself done at once, so a closing window never waits for it.
#include "port/Timer.h"

#include <QPointer>

#include <memory>

class QWidget;

// What one fade step works on: the overlay (a black layer over the screen or the window) and the
// target window's own alpha.
struct FadeState {
    bool hasOverlay = false;
    int overlayAlpha = 0;
    int targetAlpha = 255;
    bool targetBlend = false; // the target's alpha blending; off means fully opaque
    bool done = true;
    bool operator==(const FadeState&) const = default;
};

// One step of `mode` (0 screen overlay, 1 the window itself, 2 the window over a dimmed screen) in the
// direction `fadeIn`. Creating the overlay shows as hasOverlay turning true, freeing it as turning false.
FadeState FadeStep(int mode, bool fadeIn, FadeState state);

class TFadeThread {
public:
    enum Mode { ScreenOverlay = 0, Window = 1, DimmedScreen = 2 };
    static constexpr int kStepMs = 7;
    static constexpr int kAlphaStep = 6;
    static constexpr int kDimAlpha = 128;

    // `target` is borrowed and must outlive the fader. `screen` is the window that the dimming of
    // mode 2 covers (the application's main window); without one, mode 2 fades the target only.
    // `graphicsLevel` is the settings record's level (CQelSettings::CheckScreenWidth).
    TFadeThread(int mode, QWidget* target, int graphicsLevel,
                port::TimerFactory& timers = port::qtTimerFactory(), QWidget* screen = nullptr);
    ~TFadeThread(); // frees an overlay it still holds
    TFadeThread(const TFadeThread&) = delete;
    TFadeThread& operator=(const TFadeThread&) = delete;

    void StartFadeIn();
    void StartFadeOut();
    // How a dialog closes: starts the fade-out and processes window messages, 1 ms apart, until it is done.
    void FadeOutAndWait();
    bool IsDone() const { return m_state.done; }

    int Mode() const { return m_mode; }
    const FadeState& State() const { return m_state; }
    QWidget* Overlay() const;

private:
    void start(bool fadeIn);
    void step();
    void applyTarget();

    int m_mode;
    QWidget* m_target;
    QPointer<QWidget> m_screen;
    int m_level;
    bool m_fadeIn = true;
    FadeState m_state;
    QPointer<QWidget> m_overlay;
    std::unique_ptr<port::Timer> m_timer;
};

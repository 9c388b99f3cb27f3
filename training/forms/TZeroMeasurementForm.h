#pragma once
// The zero measurement's window: a small stay-on-top dialog with the instruction text, a progress bar
// and the OK picture, opened modally from the settings window. The measurement itself is
// ZeroMeasurement (training/ZeroMeasurement.h); this window only shows it and passes the touches on.
#include "training/ZeroMeasurement.h"

#include <QDialog>

#include <memory>

class BeepThread;
class CQelPlatform;
class QLabel;
class QProgressBar;
class TouchImage;

class TZeroMeasurementForm : public QDialog, private ZeroMeasurementView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 289;
    static constexpr int kClientHeight = 276;
    static constexpr int kAlpha = 235;

    // environment.platform and environment.dialogs are required.
    TZeroMeasurementForm(QWidget* owner, BeepThread* sound, const ZeroMeasurementEnvironment& environment);
    ~TZeroMeasurementForm() override;

    void Translate();
    void OkImageClick() { m_measurement->OkImageClick(); }

    ZeroMeasurement& Measurement() { return *m_measurement; }
    QLabel* ZeroLabel() const { return m_zeroLabel; }
    QLabel* IconImage() const { return m_iconImage; }
    TouchImage* OkImage() const { return m_okImage; }
    QProgressBar* ProgressBar() const { return m_progressBar; }

    // Escape does not end a running measurement; otherwise it closes as a failure (2).
    void reject() override;

private:
    void ShowLabel(const QString& text) override;
    void SetProgress(int position) override;
    void HideProgress() override;
    void SetOkEnabled(bool enabled) override;
    void Close(int result) override;

    TrainerDialogs& m_dialogs;
    QLabel* m_iconImage = nullptr;
    QLabel* m_zeroLabel = nullptr;
    TouchImage* m_okImage = nullptr;
    QProgressBar* m_progressBar = nullptr;
    std::unique_ptr<ZeroMeasurement> m_measurement; // last: its destructor still reaches the platform only
};

// Opens the zero measurement modally over `owner` on a platform object (null: the process-wide one),
// with the program's texts (the translation store) and cursor; answers the window's result (1: the zero
// offsets were taken, 2: it closed after a failure). sound may be null.
int ShowZeroMeasurement(QWidget* owner, BeepThread* sound, CQelPlatform* platform = nullptr);

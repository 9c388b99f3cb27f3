/*
 * Hosts a zero measurement in a small, partly transparent, always-on-top dialog. The
 * ZeroMeasurement object, created last, holds the form as its ZeroMeasurementView and drives the
 * label, progress bar, OK picture and closing through the small view methods. The form keeps a
 * reference to the environment's dialogs, so those must outlive it. ShowZeroMeasurement builds
 * that environment on the stack, runs the form modally and returns its result.
 */
#include "training/forms/TZeroMeasurementForm.h"

#include "port/Pictures.h"
#include "port/WindowPlacement.h"
#include "services/TextCtrl.h"
#include "services/forms/ShellFonts.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>

// kelvo-translations: ZeroMeasurementForm ZeroLabel

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QRect kIconGeometry(8, 10, 48, 48);
const QRect kLabelGeometry(64, 8, 217, 150);
const QRect kProgressGeometry(16, 170, 257, 22);
const QRect kOkGeometry(86, 204, 117, 64);

} // namespace

TZeroMeasurementForm::TZeroMeasurementForm(QWidget* owner, BeepThread* sound, const ZeroMeasurementEnvironment& environment)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_dialogs(*environment.dialogs)
{
    // This object name doubles as the translation section used by Translate.
    setObjectName(QString::fromLatin1(ZeroMeasurement::kWindowName));
    setFixedSize(kClientWidth, kClientHeight);
    // kAlpha on a 0 to 255 scale becomes an opacity of 0 to 1.
    setWindowOpacity(kAlpha / 255.0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSkyBlue);
    setPalette(pal);

    m_iconImage = new QLabel(this);
    m_iconImage->setObjectName(QStringLiteral("IconImage"));
    m_iconImage->setGeometry(kIconGeometry);
    // The icon is loaded at exactly the label's size, so it is never rescaled on screen.
    m_iconImage->setPixmap(QPixmap::fromImage(port::loadPicture(QStringLiteral("ZeroIcon.svg"), kIconGeometry.size())));

    m_zeroLabel = new QLabel(this);
    m_zeroLabel->setObjectName(QStringLiteral("ZeroLabel"));
    m_zeroLabel->setGeometry(kLabelGeometry);
    m_zeroLabel->setWordWrap(true);
    m_zeroLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so any markup in a translated string is shown literally.
    m_zeroLabel->setTextFormat(Qt::PlainText);
    m_zeroLabel->setFont(ShellFont(15, true));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setGeometry(kProgressGeometry);
    // Uses the same maximum as ZeroMeasurement, so its positions fill the bar exactly.
    m_progressBar->setRange(0, ZeroMeasurement::kProgressMax);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);

    m_okImage = new TouchImage(this);
    m_okImage->setObjectName(QStringLiteral("OkImage"));
    m_okImage->setGeometry(kOkGeometry);
    m_okImage->setPixmap(QPixmap::fromImage(port::loadPicture(QStringLiteral("ZeroOk.svg"), kOkGeometry.size())));
    m_okImage->setHandler([this] { OkImageClick(); });

    Translate();
    port::placeOnDesktop(*this);

    // Created last, so every widget already exists if ZeroMeasurement calls back into the view
    // while it is being constructed.
    ZeroMeasurementView& view = *this;
    m_measurement = std::make_unique<ZeroMeasurement>(view, sound, environment);
}

TZeroMeasurementForm::~TZeroMeasurementForm() = default;

void TZeroMeasurementForm::Translate()
{
    m_zeroLabel->setText(m_dialogs.Text(objectName(), m_zeroLabel->objectName()));
}

void TZeroMeasurementForm::reject()
{
    // Escape and close requests are ignored while measuring; otherwise the dialog closes as
    // failed.
    if (m_measurement && m_measurement->IsMeasuring())
        return;
    done(ZeroMeasurement::kResultFailed);
}

void TZeroMeasurementForm::ShowLabel(const QString& text) { m_zeroLabel->setText(text); }

void TZeroMeasurementForm::SetProgress(int position) { m_progressBar->setValue(position); }

void TZeroMeasurementForm::HideProgress() { m_progressBar->hide(); }

void TZeroMeasurementForm::SetOkEnabled(bool enabled) { m_okImage->setEnabled(enabled); }

// The result given here becomes the return value of exec.
void TZeroMeasurementForm::Close(int result) { done(result); }

int ShowZeroMeasurement(QWidget* owner, BeepThread* sound, CQelPlatform* platform)
{
    // The link, the dialogs and the environment are locals declared before the form. The
    // environment points at them, and all of them outlive the form and its exec.
    PlatformZeroLink link(platform);
    QtTrainerDialogs dialogs(
        [](const QString& window, const QString& key) { return TextCtrl::GetInstance().SafeGetText(window, key); });
    ZeroMeasurementEnvironment environment;
    environment.platform = &link;
    environment.dialogs = &dialogs;
    TZeroMeasurementForm form(owner, sound, environment);
    return form.exec();
}

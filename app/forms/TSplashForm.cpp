/*
 * Builds the splash screen's full-width centred lines over a painted background and drives
 * start-up. The first show starts a one-shot timer, and its tick calls the host's Initialize and
 * keeps the result. Each ShowProgress call adds an OK or failed suffix to the line of that step
 * and reveals the next line. The third step starts the blinking prompt, enables the settings
 * button and sets m_ready. From then on a left press anywhere asks the host for panel 1.
 */
#include "app/forms/TSplashForm.h"

#include "port/Pictures.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "services/forms/ShellFonts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Spans the whole design width with centred white text on a transparent background, so the painted
// picture shows through.
QLabel* lineLabel(QWidget* parent, int top, int height, int pixelSize, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setGeometry(0, top, TSplashForm::kDesignWidth, height);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ShellFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

TSplashForm::TSplashForm(QWidget* owner, SplashHost& host, CQelSettings& settings, port::TimerFactory& timers,
                         port::Clock& clock)
    : QWidget(owner), m_host(host), m_settings(settings), m_clock(clock)
{
    setObjectName(QString::fromLatin1(kWindowName));
    resize(kDesignWidth, kDesignHeight);
    // Loaded at the design size; paintEvent stretches it over whatever size the widget has.
    m_back = port::loadPicture(QStringLiteral("SplashBack.svg"), QSize(kDesignWidth, kDesignHeight));

    m_titleLabel = lineLabel(this, 232, 92, 75, true);
    m_titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    m_logoImage = new QLabel(this);
    m_logoImage->setObjectName(QStringLiteral("LogoImage"));
    m_logoImage->setGeometry(0, 328, kDesignWidth, 76);
    m_logoImage->setAlignment(Qt::AlignCenter);
    m_logoImage->setStyleSheet(QStringLiteral("background: transparent;"));
    // If the logo picture cannot be loaded, the label stays empty.
    const QImage logo = port::loadPicture(QStringLiteral("SplashLogo.svg"), QSize(320, 76));
    if (!logo.isNull())
        m_logoImage->setPixmap(QPixmap::fromImage(logo));
    m_databaseLabel = lineLabel(this, 488, 36, 29);
    m_databaseLabel->setObjectName(QStringLiteral("DatabaseLabel"));
    m_platformLabel = lineLabel(this, 528, 36, 29);
    m_platformLabel->setObjectName(QStringLiteral("PlatformLabel"));
    // The platform, card reader and prompt lines start hidden and are revealed by ShowProgress
    // steps.
    m_platformLabel->hide();
    m_scLabel = lineLabel(this, 568, 36, 29);
    m_scLabel->setObjectName(QStringLiteral("SCLabel"));
    m_scLabel->hide();
    m_keyLabel = lineLabel(this, 683, 36, 29);
    m_keyLabel->setObjectName(QStringLiteral("KeyLabel"));
    m_keyLabel->hide();

    m_settingsButton = new QPushButton(this);
    m_settingsButton->setObjectName(QStringLiteral("SettingsSpeedButton"));
    m_settingsButton->setGeometry(496, 901, 289, 49);
    m_settingsButton->setFont(ShellFont(29, true));
    m_settingsButton->setFlat(true);
    m_settingsButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255,255,255,40); border: 1px solid white; }"
        "QPushButton:disabled { color: rgba(255,255,255,90); border-color: rgba(255,255,255,90); }"));
    // Stays disabled until the third progress step.
    m_settingsButton->setEnabled(false);
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { SettingsSpeedButtonClick(); });

    m_loadTimer = timers.create();
    m_loadTimer->setInterval(kLoadDelayMs);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setCallback([this] { LoadTimerTimer(); });
    m_labelTimer = timers.create();
    m_labelTimer->setInterval(kKeyShownMs);
    // Not single-shot, but each tick restarts it with the next interval anyway.
    m_labelTimer->setCallback([this] { LabelTimerTimer(); });

    Translate();
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::Translate()
{
    // kelvo-translations: SplashForm TitleLabel DatabaseLabel PlatformLabel SCLabel KeyLabel SettingsSpeedButton
    const TextCtrl& text = TextCtrl::GetInstance();
    const QString window = QString::fromLatin1(kWindowName);
    // The database line is shown only with a database connection configured, and this is
    // re-checked on every Translate.
    m_databaseLabel->setVisible(m_settings.GetDatabaseConnection());
    for (QWidget* w : {static_cast<QWidget*>(m_titleLabel), static_cast<QWidget*>(m_databaseLabel),
                       static_cast<QWidget*>(m_platformLabel), static_cast<QWidget*>(m_scLabel),
                       static_cast<QWidget*>(m_keyLabel)}) {
        // The object names serve as the translation keys; the cast back is sound because every
        // entry in the list is a QLabel.
        static_cast<QLabel*>(w)->setText(text.SafeGetText(window, w->objectName()));
    }
    m_settingsButton->setText(text.SafeGetText(window, m_settingsButton->objectName()));
}

// Gives a space followed by the translated _OK or _Failed text, which is appended to a progress
// line.
QString TSplashForm::Suffix(bool ok) const
{
    // kelvo-translations: SplashForm _OK _Failed
    return QLatin1Char(' ')
        + TextCtrl::GetInstance().SafeGetText(QString::fromLatin1(kWindowName),
                                          ok ? QStringLiteral("_OK") : QStringLiteral("_Failed"));
}

void TSplashForm::ShowProgress(bool ok)
{
    // Counts calls: 1 is the database, 2 the platform, 3 the card reader; a fourth and any later
    // call does nothing.
    ++m_step;
    switch (m_step) {
    case 1:
        // Without a database connection, step 1 adds no suffix to the hidden line but still
        // reveals the platform line.
        if (m_settings.GetDatabaseConnection()) {
            m_databaseLabel->setText(m_databaseLabel->text() + Suffix(ok));
            // Each suffix holds the GUI thread for 500 ms, and repaint draws the new text at once
            // instead of waiting for the event loop.
            m_clock.sleepMs(kProgressPauseMs);
            m_databaseLabel->repaint();
        }
        m_platformLabel->show();
        break;
    case 2:
        m_platformLabel->setText(m_platformLabel->text() + Suffix(ok));
        m_clock.sleepMs(kProgressPauseMs);
        // With the card reader off, its line stays hidden and step 3 adds no suffix to it.
        if (m_settings.GetCardReader())
            m_scLabel->show();
        m_platformLabel->repaint();
        break;
    case 3:
        if (m_settings.GetCardReader()) {
            m_scLabel->setText(m_scLabel->text() + Suffix(ok));
            m_clock.sleepMs(kProgressPauseMs);
            m_scLabel->repaint();
        }
        m_keyLabel->show();
        // The blinking begins with the prompt shown for 2000 ms.
        m_labelTimer->setInterval(kKeyShownMs);
        m_labelTimer->start();
        m_settingsButton->setEnabled(true);
        m_ready = true;
        break;
    default:
        break;
    }
}

void TSplashForm::FormShow()
{
    m_loadTimer->start();
}

void TSplashForm::LoadTimerTimer()
{
    m_loadTimer->stop();
    // The stored result is what StartUpResult reports.
    m_result = m_host.Initialize();
}

void TSplashForm::LabelTimerTimer()
{
    // Alternates the prompt: shown for 2000 ms, then hidden for 1500 ms, so one blink takes 3500
    // ms.
    if (m_keyLabel->isHidden()) {
        m_keyLabel->show();
        m_labelTimer->setInterval(kKeyShownMs);
    } else {
        m_keyLabel->hide();
        m_labelTimer->setInterval(kKeyHiddenMs);
    }
    m_labelTimer->start();
}

void TSplashForm::BackImageClick()
{
    // Touches before the third progress step are ignored.
    if (!m_ready)
        return;
    // The graphics level is always 0 here: no fade, the menu at once.
    m_host.ShowPanel(1);
}

void TSplashForm::SettingsSpeedButtonClick()
{
    m_host.PlayClick();
    m_host.ShowSettings();
}

void TSplashForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Returns while the button does not exist yet; the lines it moves are created before it.
    if (!m_settingsButton)
        return;   // still being built
    // The lines span the whole width and the settings button stays centred, whatever width the main
    // window has (1264 to 1366 pixels).
    for (QLabel* line : {m_titleLabel, m_logoImage, m_databaseLabel, m_platformLabel, m_scLabel, m_keyLabel})
        line->setGeometry(0, line->y(), width(), line->height());
    // Centres the button: at 1280 wide, (1280 − 289 + 1) / 2 = 496, the design position; at 1366
    // wide it is 539.
    m_settingsButton->move((width() - m_settingsButton->width() + 1) / 2, m_settingsButton->y());
}

void TSplashForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TSplashForm::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Only the left button counts as a touch on the background.
    if (event->button() == Qt::LeftButton)
        BackImageClick();
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A solid fill first, so a missing background picture still leaves the screen dark blue.
    painter.fillRect(rect(), QColor(20, 44, 84));
    if (!m_back.isNull())
        painter.drawImage(rect(), m_back);
}

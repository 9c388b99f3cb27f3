/*
 * Creates a frameless, stay-on-top tool window filled sky blue, with one centred black label, and
 * keeps an 8-bit alpha that is applied as the window's opacity.
 */
#include "training/forms/TCountdownForm.h"

#include "services/forms/ShellFonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

TCountdownForm::TCountdownForm(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("CountdownForm"));
    resize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(pal);

    m_goLabel = new QLabel(QStringLiteral("GO!"), this);
    m_goLabel->setObjectName(QStringLiteral("GoLabel"));
    m_goLabel->setAlignment(Qt::AlignCenter);
    m_goLabel->setFont(ShellFont(kFontPixels));
    QPalette labelPal = m_goLabel->palette();
    labelPal.setColor(QPalette::WindowText, Qt::black);
    m_goLabel->setPalette(labelPal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_goLabel);
    applyAlpha();
}

void TCountdownForm::Fade()
{
    // Wraps around: from 0 the next value is 255, so the window turns fully opaque again.
    m_alpha = static_cast<std::uint8_t>(m_alpha - 1);
    applyAlpha();
}

void TCountdownForm::ResetAlpha()
{
    m_alpha = kAlpha;
    applyAlpha();
}

void TCountdownForm::applyAlpha()
{
    // The offscreen platform of the tests has no window opacity.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(m_alpha / 255.0);
}

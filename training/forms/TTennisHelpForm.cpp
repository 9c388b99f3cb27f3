#include "training/forms/TTennisHelpForm.h"

#include "port/Pictures.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "training/forms/DialogFrame.h"
#include "training/TennisCourt.h"

#include <QLabel>
#include <QPushButton>

// kelvo-translations: TennisHelpForm GoalLabel GoalStaticText ObjectsLabel BallLabel BlocksLabel PlatformLabel PositionStaticText

TTennisHelpForm::TTennisHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "Panel2", "Panel1");
    m_panel2 = frame.front;
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);

    const int w = kClientWidth - 8;
    const QString window = objectName();
    auto text = [&](const char* name, const QRect& geometry, int pixels, bool bold) {
        return AddDialogText(m_panel2, translate, window, name, geometry, pixels, bold);
    };
    auto image = [&](const char* name, const QRect& geometry, const QPixmap& pixmap) {
        return AddDialogPicture(m_panel2, name, geometry, pixmap);
    };

    text("GoalLabel", QRect(24, 16, w - 48, 36), 30, true);
    text("GoalStaticText", QRect(24, 56, w - 48, 130), 20, false);
    text("ObjectsLabel", QRect(24, 196, w - 48, 36), 30, true);
    image("BallImage", QRect(24, 244, 140, 48), QPixmap::fromImage(TennisCourt::BallPicture().scaled(36, 36)));
    text("BallLabel", QRect(180, 240, w - 204, 56), 20, false);
    image("BlockImage1", QRect(24, 306, 68, 48), QPixmap::fromImage(TennisCourt::BrickPicture(0)));
    image("BlockImage2", QRect(92, 306, 68, 48), QPixmap::fromImage(TennisCourt::BrickPicture(1)));
    text("BlocksLabel", QRect(180, 302, w - 204, 56), 20, false);
    image("PlatformImage", QRect(24, 370, 140, 48),
          QPixmap::fromImage(TennisCourt::BatPicture(true).scaled(140, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    text("PlatformLabel", QRect(180, 364, w - 204, 60), 20, false);
    image("CrossImage", QRect(24, 440, 140, 130), QPixmap::fromImage(port::loadPicture(QStringLiteral("ChaseBalance.svg"), QSize(120, 120))));
    text("PositionStaticText", QRect(180, 436, w - 204, 140), 20, false);

    m_okButton = new QPushButton(QStringLiteral("OK"), m_panel2);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry((w - 117) / 2, kClientHeight - 8 - 64 - 24, 117, 64);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    port::placeOnDesktop(*this);
}

TTennisHelpForm::~TTennisHelpForm() = default;

QLabel* TTennisHelpForm::Text(const char* name) const
{
    return m_panel2->findChild<QLabel*>(QString::fromLatin1(name));
}

void TTennisHelpForm::OKButtonClick()
{
    accept();
}

void TTennisHelpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_fade->StartFadeIn();
}

void TTennisHelpForm::done(int result)
{
    if (!m_closing) {
        m_closing = true;
        m_fade->FadeOutAndWait();
        m_closing = false;
    }
    QDialog::done(result);
}

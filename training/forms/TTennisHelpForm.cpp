#include "training/forms/TTennisHelpForm.h"

#include "port/WindowPlacement.h"
#include "shell/CQelSettings.h"
#include "shell/TFadeThread.h"
#include "training/TennisCourt.h"
#include "training/forms/TChaseHelpForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>

// kelvo-translations: TennisHelpForm GoalLabel GoalStaticText ObjectsLabel BallLabel BlocksLabel PlatformLabel PositionStaticText

TTennisHelpForm::TTennisHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(20);
    setFont(font);

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);

    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("Panel1"));
    shadow->setGeometry(8, 8, kClientWidth - 8, kClientHeight - 8);
    shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    m_panel2 = new QWidget(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setGeometry(0, 0, kClientWidth - 8, kClientHeight - 8);
    m_panel2->setStyleSheet(QStringLiteral("#Panel2 { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"));

    const int w = kClientWidth - 8;
    auto text = [&](const char* name, const QRect& geometry, int pixels, bool bold) {
        auto* l = new QLabel(m_panel2);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        QFont f = font;
        f.setPixelSize(pixels);
        f.setBold(bold);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setText(translate ? translate(objectName(), l->objectName()) : QString());
        return l;
    };
    auto image = [&](const char* name, const QRect& geometry, const QPixmap& pixmap) {
        auto* l = new QLabel(m_panel2);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        l->setAlignment(Qt::AlignCenter);
        l->setPixmap(pixmap);
        return l;
    };

    text("GoalLabel", QRect(24, 16, w - 48, 36), 30, true);
    text("GoalStaticText", QRect(24, 56, w - 48, 130), 20, false)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text("ObjectsLabel", QRect(24, 196, w - 48, 36), 30, true);
    image("BallImage", QRect(24, 244, 140, 48), QPixmap::fromImage(TennisCourt::BallPicture().scaled(36, 36)));
    text("BallLabel", QRect(180, 240, w - 204, 56), 20, false);
    image("BlockImage1", QRect(24, 306, 68, 48), QPixmap::fromImage(TennisCourt::BrickPicture(0)));
    image("BlockImage2", QRect(92, 306, 68, 48), QPixmap::fromImage(TennisCourt::BrickPicture(1)));
    text("BlocksLabel", QRect(180, 302, w - 204, 56), 20, false);
    image("PlatformImage", QRect(24, 370, 140, 48),
          QPixmap::fromImage(TennisCourt::BatPicture(true).scaled(140, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    text("PlatformLabel", QRect(180, 364, w - 204, 60), 20, false);
    image("CrossImage", QRect(24, 440, 140, 130), chasepictures::BalanceCross(QSize(120, 120)));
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
        m_fade->StartFadeOut();
        while (!m_fade->IsDone()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        m_closing = false;
    }
    QDialog::done(result);
}

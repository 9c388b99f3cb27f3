/*
 * Builds the Tennis help window by hand on a shared dialog frame. It holds a goal section, rows
 * pairing the ball, two bricks and the bat with their captions, the balance cross with its
 * explanation, and an OK button. Texts come from the translator passed to the constructor, looked
 * up by this window's name and each label's key. A fade object dims the screen when the window
 * shows, and done() runs the fade-out before the dialog really ends.
 */
#include "training/forms/TTennisHelpForm.h"

#include "port/Pictures.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "training/forms/DialogFrame.h"
#include "training/forms/GameHelpForm.h"
#include "training/TennisCourt.h"

#include <QLabel>
#include <QPushButton>

// kelvo-translations: TennisHelpForm GoalLabel GoalStaticText ObjectsLabel BallLabel BlocksLabel PlatformLabel PositionStaticText

TTennisHelpForm::TTennisHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    // Controls go on the frame's front panel, which is also where Text() searches for them by
    // name.
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "Panel2", "Panel1");
    m_panel2 = frame.front;
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);

    // Every row is laid out within w, the client width less 8.
    const int w = kClientWidth - 8;
    const QString window = objectName();
    auto text = [&](const char* name, const QRect& geometry, int pixels, bool bold) {
        return AddDialogText(m_panel2, translate, window, name, geometry, pixels, bold);
    };
    auto image = [&](const char* name, const QRect& geometry, const QPixmap& pixmap) {
        return AddDialogPicture(m_panel2, name, geometry, pixmap);
    };

    text("GoalLabel", QRect(24, 16, w - 48, 40), 30, true);
    text("GoalStaticText", QRect(24, 60, w - 48, 124), 20, false);
    text("ObjectsLabel", QRect(24, 192, w - 48, 40), 30, true);
    // The ball, the bricks and the bat in rows as in the other help windows: each text beside its picture,
    // centred on it, the rows apart by the same step.
    constexpr int rowHeight = GameHelpForm::kObjectPicture;
    // Rows step by the help windows' common row height: the bricks sit one step under the ball,
    // and the bat two steps under it.
    constexpr int ballRow = 240, bricksRow = ballRow + GameHelpForm::kObjectRow, batRow = bricksRow + GameHelpForm::kObjectRow;
    auto rowText = [&](const char* name, int top) {
        // Captions start at x 180, right of the 140-wide pictures at x 24, and end 24 pixels short
        // of w, since 180 + (w - 204) = w - 24.
        text(name, QRect(180, top, w - 204, rowHeight), 20, false)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    image("BallImage", QRect(24, ballRow, 140, rowHeight), QPixmap::fromImage(TennisCourt::BallPicture().scaled(36, 36)));
    rowText("BallLabel", ballRow);
    // The two brick pictures sit side by side at x 24 and x 92, each 68 wide.
    image("BlockImage1", QRect(24, bricksRow, 68, rowHeight), QPixmap::fromImage(TennisCourt::BrickPicture(0)));
    image("BlockImage2", QRect(92, bricksRow, 68, rowHeight), QPixmap::fromImage(TennisCourt::BrickPicture(1)));
    rowText("BlocksLabel", bricksRow);
    image("PlatformImage", QRect(24, batRow, 140, rowHeight),
          QPixmap::fromImage(TennisCourt::BatPicture(true).scaled(140, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    rowText("PlatformLabel", batRow);
    // The cross starts 4 pixels below where a fourth row would begin.
    const int crossTop = batRow + GameHelpForm::kObjectRow + 4;
    image("CrossImage", QRect(24, crossTop, 140, 100),
          QPixmap::fromImage(port::loadPicture(QStringLiteral("ChaseBalance.svg"), QSize(96, 96))));
    text("PositionStaticText", QRect(180, crossTop, w - 204, 100), 20, false);

    m_okButton = new QPushButton(QStringLiteral("OK"), m_panel2);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    // OK is centred across w, and its bottom edge sits 32 pixels above the client bottom:
    // (kClientHeight - 96) + 64.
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
    // m_closing guards against re-entry: if done() is called again during FadeOutAndWait, the
    // inner call skips the fade and only finishes the dialog.
    if (!m_closing) {
        m_closing = true;
        m_fade->FadeOutAndWait();
        m_closing = false;
    }
    QDialog::done(result);
}

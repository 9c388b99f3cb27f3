/*
 * Builds a game's help dialog from a Content description, stacking goal texts, object rows and the
 * balance-cross row downward at fixed positions on a front panel over a black shadow. Every text
 * label is recorded so that Translate can replace its default caption from the translator, using
 * the window's object name as the section. A fade helper starts when the dialog is shown, and
 * done() waits for its fade-out before the dialog closes.
 */
#include "training/forms/GameHelpForm.h"

#include "port/Pictures.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "services/TextCtrl.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kMargin = 24;
constexpr int kHeadingPixels = 30;
constexpr int kTextPixels = 20;
constexpr int kPictureBoxWidth = 120;
constexpr int kCrossPicture = 110;
const char* const kCrossFile = "ChaseBalance.svg";

} // namespace

GameHelpForm::Translator GameHelpForm::LanguageFile()
{
    // The text store is looked up on each call, not when the translator is made.
    return [](const QString& window, const QString& key) { return TextCtrl::GetInstance().GetText(window, key); };
}

GameHelpForm::GameHelpForm(QWidget* owner, const Content& content, Translator translate, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), m_translate(std::move(translate))
{
    setObjectName(QString::fromLatin1(content.windowName));
    setAttribute(Qt::WA_TranslucentBackground); // the corner outside the shadow shows what lies below
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(kTextPixels);
    setFont(font);

    // The fader is given the owner's top-level window, or null when there is no owner. FormShow
    // starts it and FormClose waits for its fade-out.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this,
                                           CQelSettings::GetInstance().CheckScreenWidth(), timers,
                                           owner ? owner->window() : nullptr);

    // The panels are the client size less the shadow offset: 584 by 791.
    const int w = kClientWidth - kShadowOffset;
    const int h = kClientHeight - kShadowOffset;
    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("ShadowPanel"));
    shadow->setGeometry(kShadowOffset, kShadowOffset, w, h);
    shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    m_frontPanel = new QWidget(this);
    m_frontPanel->setObjectName(QStringLiteral("FrontPanel"));
    m_frontPanel->setGeometry(0, 0, w, h);
    m_frontPanel->setStyleSheet(
        QStringLiteral("#FrontPanel { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"));

    const int textWidth = w - 2 * kMargin;
    AddText("GoalLabel", QRect(kMargin, 20, textWidth, 40), kHeadingPixels, true, QStringLiteral("The Goal"));
    // Goal texts start below the heading (20..60). Example: two goals 60 high sit at 64 and 128,
    // so "The Objects" goes at 200 and the first object row at 248.
    int top = 64;
    for (const GoalText& goal : content.goals) {
        AddText(goal.name, QRect(kMargin, top, textWidth, goal.height), kTextPixels, false,
                QString::fromLatin1(goal.defaultCaption));
        top += goal.height + 4;
    }
    top += 8;
    AddText("ObjectsLabel", QRect(kMargin, top, textWidth, 40), kHeadingPixels, true, QStringLiteral("The Objects"));
    top += 48;

    // Object labels start at 24 + 120 + 16 = 160 and are 584 − 160 − 24 = 400 wide.
    const int labelLeft = kMargin + kPictureBoxWidth + 16;
    const int labelWidth = w - labelLeft - kMargin;
    for (const Object& object : content.objects) {
        QImage picture;
        if (object.painted) {
            picture = object.painted();
            // A painted picture is enlarged by a whole factor with fast (nearest-pixel) scaling,
            // so each pixel becomes a square.
            const int scale = PaintedScale(picture.size());
            picture = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        } else {
            picture = port::loadPicture(QString::fromLatin1(object.pictureFile), object.pictureSize);
        }
        AddPicture(object.pictureName, QRect(kMargin, top, kPictureBoxWidth, kObjectPicture), picture);
        AddText(object.labelName, QRect(labelLeft, top, labelWidth, kObjectPicture), kTextPixels, false,
                QString::fromLatin1(object.defaultCaption))
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        top += kObjectRow;
    }
    top += 12;
    AddPicture("Image4", QRect(kMargin, top, kPictureBoxWidth, kCrossPicture + 10),
               port::loadPicture(QString::fromLatin1(kCrossFile), QSize(kCrossPicture, kCrossPicture)));
    AddText("PositionStaticText", QRect(labelLeft, top, labelWidth, 150), kTextPixels, false,
            QString::fromLatin1(kPositionText));

    m_okButton = new QPushButton(QStringLiteral("OK"), m_frontPanel);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    // The button is centred and sits 24 pixels above the panel's bottom: x = (584 − 117) / 2 =
    // 233, y = 791 − 64 − 24 = 703.
    m_okButton->setGeometry((w - 117) / 2, h - 64 - kMargin, 117, 64);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    port::placeOnDesktop(*this);
    // Translate runs after every text label exists, so all of them get their translated captions
    // in one pass.
    Translate();
}

GameHelpForm::~GameHelpForm() = default;

QLabel* GameHelpForm::AddText(const char* name, const QRect& geometry, int pixels, bool bold, const QString& caption)
{
    auto* label = new QLabel(caption, m_frontPanel);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    QFont f = font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only texts are recorded for translation, and pictures never are. The order is the order of
    // layout.
    m_translated.push_back(label);
    return label;
}

int GameHelpForm::PaintedScale(const QSize& size)
{
    if (size.isEmpty())
        return 1;
    // The factor is the largest whole number that fits both box dimensions, but at least 1.
    // Example: 16×16 gives min(120/16, 80/16) = min(7, 5) = 5, so 80×80. A picture of 200×50 gives
    // 0, which is raised to 1.
    return std::max(1, std::min(kPictureBoxWidth / size.width(), kObjectPicture / size.height()));
}

QLabel* GameHelpForm::AddPicture(const char* name, const QRect& geometry, const QImage& image)
{
    auto* label = new QLabel(m_frontPanel);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    // A null image, such as a picture file that does not load, leaves the label empty rather than
    // setting a null pixmap.
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image));
    return label;
}

void GameHelpForm::Translate()
{
    // Without a translator the default captions stay as they are.
    if (!m_translate)
        return;
    try {
        for (QLabel* label : m_translated)
            label->setText(m_translate(objectName(), label->objectName()));
    } catch (const TextCtrlError&) {
        // No section for this window in the language file: the default captions stay.
    }
}

QLabel* GameHelpForm::Text(const char* name) const
{
    // Both getters search every QLabel on the front panel by object name, so Picture finds
    // pictures and texts alike.
    return m_frontPanel->findChild<QLabel*>(QString::fromLatin1(name));
}

QLabel* GameHelpForm::Picture(const char* name) const
{
    return Text(name);
}

void GameHelpForm::OKButtonClick()
{
    accept();
}

void GameHelpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void GameHelpForm::FormShow()
{
    m_fade->StartFadeIn();
}

void GameHelpForm::done(int result)
{
    // The flag keeps a done() that arrives while FormClose is still waiting from starting a second
    // fade-out wait.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void GameHelpForm::FormClose()
{
    // At graphics level 0 no fade runs and the fader is done at once: nothing is waited for.
    m_fade->FadeOutAndWait();
}

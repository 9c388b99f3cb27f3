/*
 * Builds a borderless, translucent help dialog: a black shadow panel under a light blue front
 * panel that holds titles, texts, three pictures with captions and an OK button. Each text is
 * looked up through the translator by the window's object name and the label's object name, so
 * every text is empty when no translator is given. The fade object dims the screen: showEvent
 * starts the fade-in, and done runs a blocking fade-out before the dialog really closes. After
 * construction, Text and Picture find labels again by their object names.
 */
#include "training/forms/TChaseHelpForm.h"

#include "port/Pictures.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "services/forms/ShellFonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>

// kelvo-translations: ChaseHelpForm GoalLabel Goal1StaticText Goal2StaticText ObjectsLabel CopLabel TargetLabel PositionStaticText

namespace {

const char* const kWindowName = "ChaseHelpForm";

// Loads a picture file at the given size; if the loaded image is null, a transparent pixmap of the
// same size is returned so the label keeps its size and shows nothing.
QPixmap picture(const char* file, const QSize& size)
{
    const QImage image = port::loadPicture(QString::fromLatin1(file), size);
    if (!image.isNull())
        return QPixmap::fromImage(image);
    QPixmap blank(size);
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace

namespace chasepictures {

QPixmap Trail(const QSize& size)
{
    return picture("ChaseTrail.svg", size);
}

QPixmap Target(const QSize& size)
{
    return picture("ChaseTarget.svg", size);
}

QPixmap BalanceCross(const QSize& size)
{
    return picture("ChaseBalance.svg", size);
}

} // namespace chasepictures

TChaseHelpForm::TChaseHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kClientWidth, kClientHeight);
    const QFont font = ShellFont(20);
    setFont(font);

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);

    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("Panel1"));
    // The shadow starts 8 pixels right and down, and the front panel starts at the origin; both
    // are 8 pixels smaller than the window, so an 8-pixel black edge shows on the right and at the
    // bottom.
    shadow->setGeometry(8, 8, kClientWidth - 8, kClientHeight - 8);
    shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    m_frontPanel = new QWidget(this);
    m_frontPanel->setObjectName(QStringLiteral("FrontPanel"));
    m_frontPanel->setGeometry(0, 0, kClientWidth - 8, kClientHeight - 8);
    m_frontPanel->setStyleSheet(
        QStringLiteral("#FrontPanel { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"));

    const int w = kClientWidth - 8;
    // Each text label copies the dialog font and changes only the pixel size and weight. It wraps
    // words and takes its text from the translator, keyed by the window name and the label name.
    auto text = [&](const char* name, const QRect& geometry, int pixels, bool bold) {
        auto* l = new QLabel(m_frontPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        QFont f = font;
        f.setPixelSize(pixels);
        f.setBold(bold);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setText(translate ? translate(objectName(), l->objectName()) : QString());
        return l;
    };
    auto image = [&](const char* name, const QRect& geometry, const QPixmap& pixmap) {
        auto* l = new QLabel(m_frontPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        l->setAlignment(Qt::AlignCenter);
        l->setPixmap(pixmap);
        return l;
    };

    text("GoalLabel", QRect(24, 20, w - 48, 36), 30, true);
    text("Goal1StaticText", QRect(24, 64, w - 48, 110), 20, false);
    text("Goal2StaticText", QRect(24, 178, w - 48, 110), 20, false);
    text("ObjectsLabel", QRect(24, 300, w - 48, 36), 30, true);
    // Image boxes are 120 pixels wide and the pictures are centred inside them: the 80x80 target,
    // for example, sits 20 pixels in from each side of its 120x80 box.
    image("Image1", QRect(24, 350, 120, 80), chasepictures::Trail(QSize(120, 80)));
    text("CopLabel", QRect(160, 350, w - 184, 80), 20, false);
    image("Image2", QRect(24, 446, 120, 80), chasepictures::Target(QSize(80, 80)));
    text("TargetLabel", QRect(160, 446, w - 184, 80), 20, false);
    image("Image4", QRect(24, 542, 120, 120), chasepictures::BalanceCross(QSize(110, 110)));
    text("PositionStaticText", QRect(160, 542, w - 184, 130), 20, false);

    m_okButton = new QPushButton(QStringLiteral("OK"), m_frontPanel);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    // Centred across the front panel: x = (w - 117) / 2. The y value leaves 24 pixels under the
    // 64-pixel button, above the shadow edge.
    m_okButton->setGeometry((w - 117) / 2, kClientHeight - 8 - 64 - 24, 117, 64);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    port::placeOnDesktop(*this);
}

TChaseHelpForm::~TChaseHelpForm() = default;

QLabel* TChaseHelpForm::Text(const char* name) const
{
    return m_frontPanel->findChild<QLabel*>(QString::fromLatin1(name));
}

// Image holders are QLabels too, so the same name lookup that Text uses finds them.
QLabel* TChaseHelpForm::Picture(const char* name) const
{
    return Text(name);
}

void TChaseHelpForm::OKButtonClick()
{
    accept();
}

void TChaseHelpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TChaseHelpForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TChaseHelpForm::done(int result)
{
    // m_closing keeps a nested done, reached while FormClose pumps events, from starting a second
    // fade; the nested call goes straight on to close the dialog.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TChaseHelpForm::FormClose()
{
    m_fade->StartFadeOut();
    // Waits for the fade-out to finish, delivering queued events (timer events included) about
    // every millisecond; the dialog stays open until then.
    while (!m_fade->IsDone()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

/*
 * Shows one weight result and its BMI in a borderless, fixed-size dialog that is centred over its
 * owner and fades in with a dimmed screen behind it. A black shadow widget offset 8 pixels sits
 * behind a light-blue front panel; every label and the OK button are children of that front panel.
 * Captions come from an injected translator, so the dialog needs no controller of its own. Callers
 * construct it, call SetResult and run exec; OK closes it with 1 after the fade-out.
 */
#include "training/forms/TWeightResultForm.h"

#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"

#include <QLabel>
#include <QPushButton>

// kelvo-translations: WeightResultForm HeaderPanel NoteLabel WeightUnitLabel BMIUnitLabel _Weight_lbs

TWeightResultForm::TWeightResultForm(QWidget* owner, Translator translate, bool si, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), m_translate(std::move(translate)), m_si(si)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_TranslucentBackground); // the layout's purple is the transparent colour
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(24);
    setFont(font);

    // Fades in DimmedScreen mode with the timers passed in, which default to Qt's.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this,
                                           CQelSettings::GetInstance().CheckScreenWidth(), timers);

    // The shadow starts at (8, 8) and the front panel at (0, 0), both 8 pixels smaller than the
    // window. The result is an 8-pixel black edge on the right and bottom, with the uncovered
    // corners left transparent.
    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("Panel1"));
    shadow->setGeometry(8, 8, kClientWidth - 8, kClientHeight - 8);
    shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    m_frontPanel = new QWidget(this);
    m_frontPanel->setObjectName(QStringLiteral("FrontPanel"));
    m_frontPanel->setGeometry(0, 0, kClientWidth - 8, kClientHeight - 8);
    m_frontPanel->setStyleSheet(
        QStringLiteral("#FrontPanel { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"));

    // 711 − 8 = 703, the width of the front panel.
    const int w = kClientWidth - 8;
    // Each label is a word-wrapped child of the front panel, using the dialog's font at the given
    // pixel size and weight.
    auto text = [&](const char* name, const QString& caption, const QRect& geometry, int pixels, bool bold,
                    Qt::Alignment align) {
        auto* l = new QLabel(caption, m_frontPanel);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        QFont f = font;
        f.setPixelSize(pixels);
        f.setBold(bold);
        l->setFont(f);
        l->setAlignment(align);
        l->setWordWrap(true);
        return l;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // These captions are placeholders until Translate replaces them.
    m_header = text("HeaderPanel", QStringLiteral("Results"), QRect(0, 0, w, 70), 40, true, Qt::AlignCenter);
    m_header->setStyleSheet(QStringLiteral("background-color: rgb(120, 170, 230); color: white;"));
    m_weightUnit = text("WeightUnitLabel", QStringLiteral("Weight (kg):"), QRect(40, 100, 300, 56), 32, true, left);
    // Stays empty until SetResult.
    m_weightResult = text("WeightResultLabel", QString(), QRect(340, 100, w - 380, 56), 40, true, left);
    m_bmiUnit = text("BMIUnitLabel", QStringLiteral("BMI:"), QRect(40, 170, 300, 56), 32, true, left);
    m_bmiResult = text("BMIResultLabel", QString(), QRect(340, 170, w - 380, 56), 40, true, left);
    m_note = text("NoteLabel", QString(), QRect(40, 240, w - 80, 110), 20, false, Qt::AlignLeft | Qt::AlignTop);

    m_okButton = new QPushButton(QStringLiteral("OK"), m_frontPanel);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    // Centred horizontally: (703 − 160) / 2 = 271. Its top is at 465 − 8 − 80 − 16 = 361, leaving
    // 16 pixels above the front panel's bottom edge.
    m_okButton->setGeometry((w - 160) / 2, kClientHeight - 8 - 80 - 16, 160, 80);
    QFont buttonFont = font;
    buttonFont.setPixelSize(32);
    buttonFont.setBold(true);
    m_okButton->setFont(buttonFont);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    // Called after every label exists, since it writes to them.
    Translate();
    // Centred on the window it closes: the weight window, which covers the main window around the same
    // centre (the desktop rule would put it in the right half of a wide desktop).
    port::placeOver(*this, owner);
}

TWeightResultForm::~TWeightResultForm() = default;

void TWeightResultForm::Translate()
{
    // With an empty translator, the built-in captions stay.
    if (!m_translate)
        return;
    const QString section = objectName();
    // Each object name is its key in the "WeightResultForm" section.
    for (QLabel* l : {m_header, m_bmiUnit, m_note})
        l->setText(m_translate(section, l->objectName()));
    // Imperial mode reads the "_Weight_lbs" key of the same section in place of the label's own
    // key.
    m_weightUnit->setText(m_translate(section, m_si ? m_weightUnit->objectName() : QStringLiteral("_Weight_lbs")));
}

void TWeightResultForm::SetResult(const QString& weightText, const QString& bmiText)
{
    // Both texts are shown exactly as the caller formatted them.
    m_weightResult->setText(weightText);
    m_bmiResult->setText(bmiText);
}

void TWeightResultForm::OKButtonClick()
{
    // Makes exec return 1.
    done(1);
}

void TWeightResultForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TWeightResultForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TWeightResultForm::done(int result)
{
    // As in the weight window, the guard makes a nested call to done skip the fade.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TWeightResultForm::FormClose()
{
    m_fade->FadeOutAndWait();
}

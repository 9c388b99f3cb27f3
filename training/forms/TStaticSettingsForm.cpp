/*
 * Builds the Static Pattern settings window and its arrow-only number control. DurationSpinEdit
 * clamps every value to its range, enables each arrow only while a step that way stays in range,
 * and emits valueChanged only when the value really changes. The form connects the spin edit and
 * the pattern group to the controller, but its handlers return early until m_ready is set at the
 * end of the constructor. Translate clears m_ready again while it refills the pattern items.
 * Showing starts a screen-dimming fade; closing waits for the fade out.
 */
#include "training/forms/TStaticSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/forms/DialogFrame.h"
#include "training/forms/RadioGroup.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

// kelvo-translations: StaticSettingsForm DurationGroupBox TimeLabel PatternRadioGroup
// kelvo-translations: StaticSettingsForm _Pattern_Square _Pattern_Circle _Pattern_Cross _Pattern_Axis

namespace {

// Translation keys of the four patterns in pattern index order; their count bounds every pattern
// index the form sets.
const char* const kPatternKeys[] = {"_Pattern_Square", "_Pattern_Circle", "_Pattern_Cross", "_Pattern_Axis"};
constexpr int kPatternCount = int(std::size(kPatternKeys));

// The arrows; the number between them is a dialog number field.
const char* const kSpinStyle =
    "QPushButton { background-color: rgb(220, 232, 248); border: 1px solid #4a6a90; font-size: 24px; }"
    "QPushButton:pressed { background-color: rgb(120, 170, 230); }"
    "QPushButton:disabled { color: rgb(150, 160, 175); }";
constexpr int kArrowWidth = 48;
// A held arrow first repeats after 400 ms, then every 60 ms.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 60;

} // namespace

// ---- the duration's spin edit

DurationSpinEdit::DurationSpinEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DurationCSpinEdit"));
    setStyleSheet(QString::fromLatin1(kSpinStyle));
    // Builds one arrow: no keyboard focus, auto-repeat while held, and each click adds step to the
    // value through setValue, which clamps it.
    auto arrow = [this](const char* name, const QString& caption, int step) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(kRepeatDelayMs);
        b->setAutoRepeatInterval(kRepeatIntervalMs);
        connect(b, &QPushButton::clicked, this, [this, step] { setValue(m_value + step); });
        return b;
    };
    m_down = arrow("DownButton", QStringLiteral("\u25BC"), -1);
    m_label = AddDialogNumber(this, "ValueLabel", QString::number(m_value));
    m_up = arrow("UpButton", QStringLiteral("\u25B2"), +1);
}

void DurationSpinEdit::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses the range to the minimum; the current value is then
    // clamped again and the arrows enabled to match.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

void DurationSpinEdit::setValue(int value)
{
    // Example: with range 0..600, 605 becomes 600, the up arrow is disabled and the down arrow
    // enabled.
    value = std::clamp(value, m_minimum, m_maximum);
    m_down->setEnabled(value > m_minimum);
    m_up->setEnabled(value < m_maximum);
    // Returns only when the value and its label both already match, so a stale label is still
    // rewritten.
    if (value == m_value && m_label->text() == QString::number(value))
        return;
    // The signal fires only for a new value, never when only the label was refreshed.
    const bool changed = value != m_value;
    m_value = value;
    m_label->setText(QString::number(value));
    if (changed)
        Q_EMIT valueChanged(value);
}

void DurationSpinEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    m_down->setGeometry(0, 0, kArrowWidth, h);
    // The number overlaps each arrow by one pixel so their borders share a line; at width 150 the
    // label covers x 47 to 102 and the up arrow starts at 102.
    m_label->setGeometry(kArrowWidth - 1, 0, w - 2 * kArrowWidth + 2, h);
    m_up->setGeometry(w - kArrowWidth, 0, kArrowWidth, h);
}

// ---- the settings window

TStaticSettingsForm::TStaticSettingsForm(QWidget* owner, CQelBStaticTrainerCtrl* controller, int pattern, int duration,
                                         port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog),
      // The controller first: no handler may find it missing. Handlers answer only once the window is ready.
      m_ready(false), m_controller(controller)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "MainPanel", "Panel1");
    m_mainPanel = frame.front;
    m_panel1 = frame.shadow;
    const int w = kClientWidth - 8, h = kClientHeight - 8;

    m_durationGroup = AddDialogGroup<QGroupBox>(m_mainPanel, "DurationGroupBox", QRect(10, 6, w - 20, 98));
    m_durationGroup->setTitle(QStringLiteral("Duration"));
    m_duration = new DurationSpinEdit(m_durationGroup);
    // Range before value, so 60 is checked against 0..600; no handler is connected yet, so its
    // signal reaches nothing.
    m_duration->setRange(kMinDuration, kMaxDuration);
    m_duration->setGeometry(10, 32, 150, kDialogNumberHeight);
    m_duration->setValue(60);
    m_timeLabel = AddDialogControl<QLabel>(m_durationGroup, "TimeLabel", QStringLiteral("[s]"),
                                           QRect(164, 32, w - 20 - 168, kDialogNumberHeight));
    m_timeLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Under a style sheet the arrows do not take the window's font by themselves (the spin edit's sheet still
    // sets their size).
    for (QPushButton* arrow : {m_duration->downButton(), m_duration->upButton()})
        arrow->setFont(font());

    m_pattern = AddDialogGroup<RadioGroup>(m_mainPanel, "PatternRadioGroup", QRect(10, 112, w - 20, 180));
    m_pattern->setTitle(QStringLiteral("Pattern"));

    m_okButton = AddDialogOKButton(m_mainPanel, QPoint(w - 10 - 117, h - 72));

    // The fader dims the screen while the window is shown; FormShow starts it and FormClose waits
    // for it to fade out.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);
    // Runs while m_ready is still false, so refilling the pattern items calls no controller
    // method.
    Translate();
    port::placeOnDesktop(*this);

    m_pattern->setClickHandler([this] { PatternRadioGroupClick(); });
    connect(m_duration, &DurationSpinEdit::valueChanged, this, [this] { DurationCSpinEditChange(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // The initial values go in after the handlers are connected but before m_ready is set, so they
    // reach no controller call; the pattern index is clamped to 0..3.
    m_duration->setValue(duration);
    m_pattern->setItemIndex(std::clamp(pattern, 0, kPatternCount - 1));
    // From here on, spin and pattern changes reach the controller.
    m_ready = true;
}

TStaticSettingsForm::~TStaticSettingsForm()
{
    // Clearing the click handler stops the pattern group, a child destroyed after this body, from
    // calling back into this form.
    m_ready = false;
    m_controller = nullptr;
    m_pattern->setClickHandler({});
}

void TStaticSettingsForm::Translate()
{
    const QString window = objectName();
    // Without a controller every text is empty.
    auto text = [&](const char* key) {
        return m_controller ? m_controller->GetDialogs().Text(window, QString::fromLatin1(key)) : QString();
    };
    m_durationGroup->setTitle(text("DurationGroupBox"));
    m_timeLabel->setText(text("TimeLabel"));
    m_pattern->setTitle(text("PatternRadioGroup"));
    // Refilling the items clears the choice; putting it back is no change of pattern.
    const bool ready = m_ready;
    // The chosen index is saved first because setItems clears it, and it is restored afterwards
    // with m_ready false so the handler ignores it.
    const int chosen = m_pattern->itemIndex();
    m_ready = false;
    QStringList items;
    for (const char* key : kPatternKeys)
        items << text(key);
    m_pattern->setItems(items);
    m_pattern->setItemIndex(chosen);
    m_ready = ready;
}

int TStaticSettingsForm::Pattern() const
{
    return m_pattern->itemIndex();
}

int TStaticSettingsForm::Duration() const
{
    return m_duration->value();
}

QString TStaticSettingsForm::PatternText(int item) const
{
    // QStringList::value gives an empty string for an item outside the list.
    return m_pattern->items().value(item);
}

void TStaticSettingsForm::SetPattern(int item)
{
    // Example: -1 selects the first pattern and 9 the last.
    m_pattern->setItemIndex(std::clamp(item, 0, kPatternCount - 1));
}

void TStaticSettingsForm::SetDuration(int seconds)
{
    m_duration->setValue(std::clamp(seconds, kMinDuration, kMaxDuration));
}

void TStaticSettingsForm::EnableControls(bool enabled)
{
    // Only the duration and the pattern are switched; the OK button stays enabled, so the window
    // can still be closed.
    m_duration->setEnabled(enabled);
    m_pattern->setEnabled(enabled);
}

void TStaticSettingsForm::ShowModal()
{
    exec();
}

void TStaticSettingsForm::PatternRadioGroupClick()
{
    // Ignored until the constructor finishes and while Translate refills the items.
    if (!m_ready || !m_controller)
        return;
    // The track is drawn, the pattern built, then the frame drawn, in that order.
    m_controller->DrawTrack();
    m_controller->BuildPattern();
    m_controller->DrawFrame();
}

void TStaticSettingsForm::DurationCSpinEditChange()
{
    if (!m_ready || !m_controller)
        return;
    // A new duration only refreshes the statistics shown for games of that length.
    m_controller->ShowPatternStatistics();
}

void TStaticSettingsForm::OKButtonClick()
{
    // The click sound plays only when the controller has a beep thread.
    if (m_controller && m_controller->GetBeepThread())
        m_controller->GetBeepThread()->Play(sound::Click);
    accept();
}

void TStaticSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TStaticSettingsForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TStaticSettingsForm::done(int result)
{
    // The flag keeps FormClose from running twice when done is reached again while it waits for
    // the fade; QDialog::done always runs.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TStaticSettingsForm::FormClose()
{
    // At graphics level 0 no fade runs and the fader is done at once: nothing is waited for.
    m_fade->FadeOutAndWait();
}

/*
 * Builds the Chase settings dialog from a table of four radio groups and wires each group's click
 * handler to RadioGroupClick, which sends all four current indices to the controller and asks it
 * to redraw the course. The controller pointer works as an on/off switch: it is null while the
 * initial indices are set and again in the destructor, so only later choices reach ApplySettings.
 * Titles and item texts come from the controller's Translate, keyed by the window name and by each
 * group's or item's key. Showing the dialog starts the screen dim; done fades out and waits before
 * closing.
 */
#include "training/forms/TChaseSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "training/forms/DialogFrame.h"
#include "training/forms/RadioGroup.h"

#include <QPushButton>

// kelvo-translations: ChaseSettingsForm CourseRadioGroup SizeRadioGroup SpeedRadioGroup DurationRadioGroup
// kelvo-translations: ChaseSettingsForm _Course_Circle _Course_Cross _Course_Axis _Course_XAxis _Course_YAxis
// kelvo-translations: ChaseSettingsForm _Size_Small _Size_Normal _Size_Large
// kelvo-translations: ChaseSettingsForm _Speed_Fast _Speed_Medium _Speed_Slow
// kelvo-translations: ChaseSettingsForm _Duration_60 _Duration_120 _Duration_180

namespace {

const char* const kWindowName = "ChaseSettingsForm";

// One radio group of the window: its name, its place and the text keys of its items.
struct ChoiceGroup {
    const char* name;
    QRect geometry;
    std::vector<const char*> keys;
};

// In the order of ChaseSettingsView::Group.
const ChoiceGroup& choiceGroup(int group)
{
    // Table order is not screen order: from the left the groups sit at x 12, 180, 324 and 468,
    // which are course, size, speed and duration; so group 1, duration, sits at x 468.
    static const ChoiceGroup groups[] = {
        {"CourseRadioGroup", QRect(12, 10, 160, 238),
         {"_Course_Circle", "_Course_Cross", "_Course_Axis", "_Course_XAxis", "_Course_YAxis"}},
        {"DurationRadioGroup", QRect(468, 10, 140, 150), {"_Duration_60", "_Duration_120", "_Duration_180"}},
        {"SpeedRadioGroup", QRect(324, 10, 136, 150), {"_Speed_Fast", "_Speed_Medium", "_Speed_Slow"}},
        {"SizeRadioGroup", QRect(180, 10, 136, 150), {"_Size_Small", "_Size_Normal", "_Size_Large"}},
    };
    return groups[group];
}

} // namespace

TChaseSettingsForm::TChaseSettingsForm(QWidget* owner, int course, int duration, int speed, int size,
                                       ChaseSettingsTarget* controller, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "MainPanel", "Panel1");
    m_mainPanel = frame.front;
    m_panel1 = frame.shadow;
    for (int g = 0; g < 4; ++g)
        m_groups[std::size_t(g)] = AddDialogGroup<RadioGroup>(m_mainPanel, choiceGroup(g).name, choiceGroup(g).geometry);
    // OK sits 16 pixels inside the front panel's bottom-right corner: x = 632 - 8 - 117 - 16 =
    // 491, y = 265 - 8 - 64 - 16 = 177.
    m_okButton = AddDialogOKButton(m_mainPanel, QPoint(kClientWidth - 8 - 117 - 16, kClientHeight - 8 - 64 - 16));
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);
    port::placeOnDesktop(*this);

    // Texts need the controller's translation; it is kept aside until the choices are set.
    m_controller = controller;
    // Translate needs the controller for its texts, so the controller is set only for this call.
    Translate();
    m_controller = nullptr;

    // Handlers are installed before the indices are set; with the controller null, any handler
    // that those calls run returns at once.
    for (RadioGroup* group : m_groups)
        group->setClickHandler([this] { RadioGroupClick(); });
    SetItemIndex(Course, course);
    SetItemIndex(Duration, duration);
    SetItemIndex(Speed, speed);
    SetItemIndex(Size, size);
    m_controller = controller;
}

TChaseSettingsForm::~TChaseSettingsForm()
{
    // Clears the controller and every group's handler so that no click during teardown reaches the
    // controller.
    m_controller = nullptr;
    for (RadioGroup* group : m_groups)
        group->setClickHandler({});
}

void TChaseSettingsForm::Translate()
{
    const QString window = objectName();
    auto text = [&](const QString& key) { return m_controller ? m_controller->Translate(window, key) : QString(); };
    for (int g = 0; g < 4; ++g)
        m_groups[std::size_t(g)]->setTitle(text(m_groups[std::size_t(g)]->objectName()));
    // Items are rebuilt for each group from its key list; without a controller the group still
    // gets the right number of items, all with empty texts.
    for (int g = 0; g < 4; ++g) {
        QStringList items;
        for (const char* key : choiceGroup(g).keys)
            items << text(QString::fromLatin1(key));
        m_groups[std::size_t(g)]->setItems(items);
    }
}

int TChaseSettingsForm::ItemIndex(ChaseSettingsView::Group group) const
{
    return m_groups[std::size_t(group)]->itemIndex();
}

void TChaseSettingsForm::SetItemIndex(ChaseSettingsView::Group group, int index)
{
    m_groups[std::size_t(group)]->setItemIndex(index);
}

void TChaseSettingsForm::SetGroupsEnabled(bool enabled)
{
    for (RadioGroup* group : m_groups)
        group->setEnabled(enabled);
}

void TChaseSettingsForm::ShowModal()
{
    exec();
}

void TChaseSettingsForm::RadioGroupClick()
{
    if (!m_controller)
        return;
    // ApplySettings takes duration, speed, course and size, an order unlike the group enum;
    // DrawCourse then gets the course index alone.
    m_controller->ApplySettings(ItemIndex(Duration), ItemIndex(Speed), ItemIndex(Course), ItemIndex(Size));
    m_controller->DrawCourse(ItemIndex(Course));
}

void TChaseSettingsForm::OKButtonClick()
{
    // The click sound plays only when the controller has a sound thread.
    if (m_controller && m_controller->SoundThread())
        m_controller->SoundThread()->Play(sound::Click);
    accept();
}

void TChaseSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TChaseSettingsForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TChaseSettingsForm::done(int result)
{
    // Keeps FormClose from running a second time if done is reached again before it returns.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TChaseSettingsForm::FormClose()
{
    // Blocks until the fade-out is done, so the dialog closes only after it.
    m_fade->FadeOutAndWait();
}

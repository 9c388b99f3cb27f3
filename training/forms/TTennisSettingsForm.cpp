/*
 * Builds the non-modal Tennis settings window: two radio groups for size and speed, a group
 * showing the points a brick is worth with those choices, and an OK button. A click on either
 * group while the window is shown recomputes the points from TennisCourt and passes both indices
 * to the controller. Any close, whether from OK, Escape or the window's close, becomes a hide
 * through the controller's settings toggle. The controller pointer is cleared while the first
 * choices are set and in the destructor, so those steps never reach it.
 */
#include "training/forms/TTennisSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "training/forms/DialogFrame.h"
#include "training/TennisCourt.h"
#include "training/forms/RadioGroup.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// kelvo-translations: TennisSettingsForm SizeRadioGroup SpeedRadioGroup PointsPerGroupBox
// kelvo-translations: TennisSettingsForm _Platform_Large _Platform_Small _Speed_Fast _Speed_Slow

TTennisSettingsForm::TTennisSettingsForm(QWidget* owner, int size, int speed, TennisSettingsTarget* controller,
                                         port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "Panel1", "MainPanel");
    m_panel1 = frame.front;
    m_mainPanel = frame.shadow;
    setModal(false);

    // Group width is the client width less 8, less a 12-pixel margin on each side.
    const int inner = kClientWidth - 8 - 24;
    m_size = AddDialogGroup<RadioGroup>(m_panel1, "SizeRadioGroup", QRect(12, 10, inner, 110));
    m_speed = AddDialogGroup<RadioGroup>(m_panel1, "SpeedRadioGroup", QRect(12, 128, inner, 110));
    m_points = AddDialogGroup<QGroupBox>(m_panel1, "PointsPerGroupBox", QRect(12, 246, inner, 90));
    // The points read 10 until a click on the shown window recomputes them.
    m_factorLabel = AddDialogNumber(m_points, "FactorLabel", QStringLiteral("10"));
    auto* pointsLayout = new QVBoxLayout(m_points);
    pointsLayout->addWidget(m_factorLabel);

    m_okButton = AddDialogOKButton(m_panel1, QPoint((kClientWidth - 8 - 117) / 2, 352));
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);
    port::placeOnDesktop(*this);

    // Texts need the controller's translation; it is kept aside until the choices are set (hidden,
    // setting them applies nothing anyway).
    m_controller = controller;
    Translate();
    m_controller = nullptr;
    m_size->setClickHandler([this] { SettingsRadioGroupClick(); });
    m_speed->setClickHandler([this] { SettingsRadioGroupClick(); });
    SetItemIndex(Size, size);
    SetItemIndex(Speed, speed);
    m_controller = controller;
}

TTennisSettingsForm::~TTennisSettingsForm()
{
    // The controller is cleared and the handlers removed first, so nothing during teardown calls
    // into the controller or back into a half-destroyed window.
    m_controller = nullptr;
    m_size->setClickHandler({});
    m_speed->setClickHandler({});
}

void TTennisSettingsForm::Translate()
{
    const QString window = objectName();
    auto text = [&](const char* key) {
        // With no controller every text is empty; the constructor sets the controller just for the
        // one Translate call.
        return m_controller ? m_controller->Translate(window, QString::fromLatin1(key)) : QString();
    };
    m_size->setTitle(text("SizeRadioGroup"));
    m_speed->setTitle(text("SpeedRadioGroup"));
    m_points->setTitle(text("PointsPerGroupBox"));
    // The item order gives the indices: size 0 is large and 1 is small; speed 0 is fast and 1 is
    // slow.
    m_size->setItems({text("_Platform_Large"), text("_Platform_Small")});
    m_speed->setItems({text("_Speed_Fast"), text("_Speed_Slow")});
}

int TTennisSettingsForm::ItemIndex(Group group) const
{
    return GroupBox(group)->itemIndex();
}

void TTennisSettingsForm::SetItemIndex(Group group, int index)
{
    GroupBox(group)->setItemIndex(index);
}

void TTennisSettingsForm::SetGroupsEnabled(bool enabled)
{
    m_size->setEnabled(enabled);
    m_speed->setEnabled(enabled);
}

QString TTennisSettingsForm::PointsCaption() const
{
    return m_factorLabel->text();
}

void TTennisSettingsForm::SettingsRadioGroupClick()
{
    // Only a choice made on the shown window counts: while hidden (construction, a card's choices)
    // the points keep their last value.
    if (!isVisible())
        return;
    // The points are worked out here whether or not there is a controller, so the caption stays
    // right even without one.
    m_factorLabel->setText(QString::number(TennisCourt::PointsFor(ItemIndex(Size), ItemIndex(Speed))));
    if (m_controller)
        m_controller->ApplySettings(ItemIndex(Size), ItemIndex(Speed));
}

void TTennisSettingsForm::ShowWindow()
{
    show();
    raise();
}

void TTennisSettingsForm::HideWindow()
{
    // Fades out first, then hides.
    m_fade->FadeOutAndWait();
    hide();
}

void TTennisSettingsForm::OKButtonClick()
{
    // close() goes through closeEvent, which hides the window instead of closing it.
    close();
}

void TTennisSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_fade->StartFadeIn();
}

void TTennisSettingsForm::FormClose()
{
    // The controller's toggle hides the window; a close is only ever a hide.
    if (m_controller && isVisible())
        m_controller->ShowSettings();
    if (isVisible())
        hide();
}

void TTennisSettingsForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    // Ignoring the event keeps the dialog alive; FormClose has already hidden it.
    event->ignore();
}

void TTennisSettingsForm::reject()
{
    // Escape and other rejects take the same route as a close, instead of QDialog's default
    // rejection.
    close();
}

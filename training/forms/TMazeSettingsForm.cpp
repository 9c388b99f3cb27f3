/*
 * Builds the Maze settings dialog. A Create group holds two size radio buttons and a Generate
 * button, a Modify group holds the checkpoint box, the starting-corner list and the Flip and
 * Mirror buttons, and an OK button closes it. Every handler forwards to the controller and does
 * nothing when the controller is null. The getters read the controls directly, so they always
 * report what the controls show. Corner items are refilled by Translate under a signal blocker,
 * and SetCorner also blocks signals, so changes made in code never look like a person's choice.
 * Showing dims the screen; done fades out and waits.
 */
#include "training/forms/TMazeSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "services/forms/ShellFonts.h"
#include "training/forms/DialogFrame.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

// kelvo-translations: MazeSettingsForm CreateGroupBox GenerateBitBtn ModifyGroupBox CheckpointsCheckBox
// kelvo-translations: MazeSettingsForm StartingCornerLabel FlipBitBtn MirrorBitBtn
// kelvo-translations: MazeSettingsForm _TopLeft _TopRight _BottomLeft _BottomRight

namespace {

const char* const kWindowName = "MazeSettingsForm";
const char* const kCornerKeys[] = {"_TopLeft", "_TopRight", "_BottomLeft", "_BottomRight"};

} // namespace

TMazeSettingsForm::TMazeSettingsForm(QWidget* owner, MazeSettingsTarget* controller, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "MainPanel", "Panel1");
    m_mainPanel = frame.front;
    m_panel1 = frame.shadow;
    // w and h are the front panel's size: the window less its 8-pixel shadow edge.
    const int w = kClientWidth - 8, h = kClientHeight - 8;

    m_createGroup = AddDialogGroup<QGroupBox>(m_mainPanel, "CreateGroupBox", QRect(10, 6, w - 20, 176));
    m_createGroup->setTitle(QStringLiteral("Create"));
    m_x10 = AddDialogControl<QRadioButton>(m_createGroup, "X10RadioButton", QStringLiteral("10x10"),
                                           QRect(14, 30, 100, 40));
    m_x15 = AddDialogControl<QRadioButton>(m_createGroup, "X15RadioButton", QStringLiteral("15x15"),
                                           QRect(120, 30, 100, 40));
    // A 10x10 maze and shown checkpoints are the starting choices.
    m_x10->setChecked(true);
    m_generate = AddDialogButton(m_createGroup, "GenerateBitBtn", QStringLiteral("Generate"), QRect(14, 84, w - 48, 72));

    m_modifyGroup = AddDialogGroup<QGroupBox>(m_mainPanel, "ModifyGroupBox", QRect(10, 190, w - 20, 240));
    m_modifyGroup->setTitle(QStringLiteral("Modify"));
    m_checkpoints = AddDialogControl<QCheckBox>(m_modifyGroup, "CheckpointsCheckBox", QStringLiteral("Checkpoints"),
                                                QRect(14, 28, w - 48, 40));
    m_checkpoints->setChecked(true);
    m_cornerLabel = AddDialogControl<QLabel>(m_modifyGroup, "StartingCornerLabel", QStringLiteral("Starting corner:"),
                                             QRect(14, 72, w - 48, 28));
    m_corner = new QComboBox(m_modifyGroup);
    m_corner->setObjectName(QStringLiteral("CornerComboBox"));
    m_corner->setGeometry(14, 102, w - 48, 48);
    m_corner->setFont(ShellFont(kDialogTextPixels));
    m_corner->setFocusPolicy(Qt::NoFocus); // as every dialog control
    // The style's own menu-like drawing of the opened list ignores the frame's item rules (rows of one
    // text line, a highlight without its text): a plain item delegate draws them as the style sheet says.
    m_corner->setItemDelegate(new QStyledItemDelegate(m_corner));
    m_corner->view()->setFont(m_corner->font());
    m_flip = AddDialogButton(m_modifyGroup, "FlipBitBtn", QStringLiteral("Flip"), QRect(14, 162, 96, 64));
    m_mirror = AddDialogButton(m_modifyGroup, "MirrorBitBtn", QStringLiteral("Mirror"), QRect(118, 162, 96, 64));

    m_okButton = AddDialogOKButton(m_mainPanel, QPoint(w - 10 - 117, h - 72));

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);
    port::placeOnDesktop(*this);
    // The controller is stored before Translate, which reads every text through it.
    m_controller = controller;
    Translate();
    // The refilled list has no chosen item after Translate, so the first corner is chosen here.
    SetCorner(0);

    // Only a person's choices run the handlers; what the controller sets in code runs none.
    connect(m_x10, &QRadioButton::clicked, this, [this] { SizeClick(m_x10); });
    connect(m_x15, &QRadioButton::clicked, this, [this] { SizeClick(m_x15); });
    connect(m_generate, &QPushButton::clicked, this, [this] { GenerateBitBtnClick(); });
    connect(m_checkpoints, &QCheckBox::clicked, this, [this] { CheckpointsCheckBoxClick(); });
    connect(m_corner, &QComboBox::activated, this, [this] { CornerComboBoxChange(); });
    connect(m_flip, &QPushButton::clicked, this, [this] { FlipBitBtnClick(); });
    connect(m_mirror, &QPushButton::clicked, this, [this] { MirrorBitBtnClick(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

TMazeSettingsForm::~TMazeSettingsForm()
{
    m_controller = nullptr;
}

void TMazeSettingsForm::Translate()
{
    const QString window = objectName();
    auto text = [&](const QString& key) { return m_controller ? m_controller->Translate(window, key) : QString(); };
    m_createGroup->setTitle(text(m_createGroup->objectName()));
    m_generate->setText(text(m_generate->objectName()));
    m_modifyGroup->setTitle(text(m_modifyGroup->objectName()));
    m_checkpoints->setText(text(m_checkpoints->objectName()));
    m_cornerLabel->setText(text(m_cornerLabel->objectName()));
    m_flip->setText(text(m_flip->objectName()));
    m_mirror->setText(text(m_mirror->objectName()));
    // Signals are blocked so that clearing and refilling the list runs no redraw; clearing drops
    // the current item, which must be set again.
    const QSignalBlocker quiet(m_corner);
    m_corner->clear();
    for (const char* key : kCornerKeys)
        m_corner->addItem(text(QString::fromLatin1(key)));
}

bool TMazeSettingsForm::IsSmallMaze() const
{
    return m_x10->isChecked();
}

bool TMazeSettingsForm::IsBigMaze() const
{
    return m_x15->isChecked();
}

void TMazeSettingsForm::SelectSize(bool big)
{
    QRadioButton* chosen = big ? m_x15 : m_x10;
    chosen->setChecked(true);
    // setChecked emits no clicked signal, so the unchecking that a click would trigger is run here
    // directly.
    SizeClick(chosen);
}

bool TMazeSettingsForm::CheckpointsShown() const
{
    return m_checkpoints->isChecked();
}

int TMazeSettingsForm::Corner() const
{
    return m_corner->currentIndex();
}

void TMazeSettingsForm::SetCorner(int corner)
{
    const QSignalBlocker quiet(m_corner);
    // An index outside the items clears the choice: with four corners, SetCorner(4) or
    // SetCorner(-2) sets -1, and Corner then returns -1.
    m_corner->setCurrentIndex(corner >= 0 && corner < m_corner->count() ? corner : -1);
}

void TMazeSettingsForm::SetControlsEnabled(bool enabled)
{
    // The OK button is not in this list, so the window can still be closed while the controls are
    // disabled.
    for (QWidget* control : std::initializer_list<QWidget*>{m_x10, m_x15, m_generate, m_checkpoints, m_corner, m_flip, m_mirror})
        control->setEnabled(enabled);
}

void TMazeSettingsForm::ShowModal()
{
    exec();
}

void TMazeSettingsForm::SizeClick(QRadioButton* clicked)
{
    // The size takes effect with the next Generate.
    if (clicked->isChecked())
        (clicked == m_x10 ? m_x15 : m_x10)->setChecked(false);
}

void TMazeSettingsForm::GenerateBitBtnClick()
{
    if (m_controller)
        m_controller->Regenerate();
}

void TMazeSettingsForm::CheckpointsCheckBoxClick()
{
    // Passes no value; the new state stays in the check box, where CheckpointsShown reports it.
    if (m_controller)
        m_controller->Redraw();
}

void TMazeSettingsForm::CornerComboBoxChange()
{
    if (m_controller)
        m_controller->Redraw();
}

void TMazeSettingsForm::FlipBitBtnClick()
{
    // true flips and false mirrors; both go through the same controller call.
    if (m_controller)
        m_controller->FlipMirror(true);
}

void TMazeSettingsForm::MirrorBitBtnClick()
{
    if (m_controller)
        m_controller->FlipMirror(false);
}

void TMazeSettingsForm::OKButtonClick()
{
    // The click sound plays only when the controller has a sound thread; accept then leads into
    // done and the fade-out.
    if (m_controller && m_controller->SoundThread())
        m_controller->SoundThread()->Play(sound::Click);
    accept();
}

void TMazeSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TMazeSettingsForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TMazeSettingsForm::done(int result)
{
    // Keeps FormClose from running a second time if done is reached again before it returns.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TMazeSettingsForm::FormClose()
{
    // Blocks until the fade-out is done, so the dialog closes only after it.
    m_fade->FadeOutAndWait();
}

#include "training/forms/TMazeSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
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

// Larger marks for a touch screen. No font rules here: a style sheet's font rule does not reach the
// controls of a group box, so each control is given its font itself.
const char* const kStyle =
    "#MainPanel { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"
    "QGroupBox { border: 1px solid #4a6a90; border-radius: 4px; margin-top: 14px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
    "QRadioButton::indicator, QCheckBox::indicator { width: 24px; height: 24px; }"
    "QComboBox { background-color: white; border: 1px solid #4a6a90; padding-left: 6px; }"
    // The opened corner list: rows as tall as the list box itself (a finger's target), and the highlighted
    // entry dark text on light blue, like the others on white.
    "QComboBox QAbstractItemView { background-color: white; color: black; outline: none; }"
    "QComboBox QAbstractItemView::item { min-height: 48px; padding-left: 6px; border: none; color: black; }"
    "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover {"
    " background-color: rgb(120, 170, 230); padding-left: 6px; border: none; color: black; }";

// A control in `font`: the window's font, as the other settings windows write their texts and buttons, or
// its bold form for a group's title. Set on the control itself: inside a group box under a style sheet, a
// control does not take the font of the window.
template <class Control>
Control* make(QWidget* parent, const char* name, const QString& text, const QRect& geometry, const QFont& font)
{
    auto* c = new Control(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(geometry);
    c->setFont(font);
    return c;
}

} // namespace

TMazeSettingsForm::TMazeSettingsForm(QWidget* owner, MazeSettingsTarget* controller, port::TimerFactory& timers)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    const DialogFrame frame = MakeDialogFrame(*this, kWindowName, QSize(kClientWidth, kClientHeight), "MainPanel", "Panel1");
    m_mainPanel = frame.front;
    m_panel1 = frame.shadow;
    m_mainPanel->setStyleSheet(QString::fromLatin1(kStyle));
    const QFont font = this->font();
    QFont bold = font;
    bold.setBold(true);
    const int w = kClientWidth - 8, h = kClientHeight - 8;

    m_createGroup = make<QGroupBox>(m_mainPanel, "CreateGroupBox", QStringLiteral("Create"), QRect(10, 6, w - 20, 176),
                                    bold);
    m_x10 = make<QRadioButton>(m_createGroup, "X10RadioButton", QStringLiteral("10x10"), QRect(14, 30, 100, 40), font);
    m_x15 = make<QRadioButton>(m_createGroup, "X15RadioButton", QStringLiteral("15x15"), QRect(120, 30, 100, 40), font);
    m_x10->setChecked(true);
    m_generate = make<QPushButton>(m_createGroup, "GenerateBitBtn", QStringLiteral("Generate"),
                                   QRect(14, 84, w - 48, 72), font);

    m_modifyGroup = make<QGroupBox>(m_mainPanel, "ModifyGroupBox", QStringLiteral("Modify"), QRect(10, 190, w - 20, 240),
                                    bold);
    m_checkpoints = make<QCheckBox>(m_modifyGroup, "CheckpointsCheckBox", QStringLiteral("Checkpoints"),
                                    QRect(14, 28, w - 48, 40), font);
    m_checkpoints->setChecked(true);
    m_cornerLabel = make<QLabel>(m_modifyGroup, "StartingCornerLabel", QStringLiteral("Starting corner:"),
                                 QRect(14, 72, w - 48, 28), font);
    m_corner = new QComboBox(m_modifyGroup);
    m_corner->setObjectName(QStringLiteral("CornerComboBox"));
    m_corner->setGeometry(14, 102, w - 48, 48);
    m_corner->setFont(font);
    // The style's own menu-like drawing of the opened list ignores the item rules above (rows of one
    // text line, a highlight without its text): a plain item delegate draws them as the style sheet says.
    m_corner->setItemDelegate(new QStyledItemDelegate(m_corner));
    m_corner->view()->setFont(font);
    m_flip = make<QPushButton>(m_modifyGroup, "FlipBitBtn", QStringLiteral("Flip"), QRect(14, 162, 96, 64), font);
    m_mirror = make<QPushButton>(m_modifyGroup, "MirrorBitBtn", QStringLiteral("Mirror"), QRect(118, 162, 96, 64), font);

    m_okButton = make<QPushButton>(m_mainPanel, "OKButton", QStringLiteral("OK"), QRect(w - 10 - 117, h - 72, 117, 64),
                                   font);

    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           timers);
    port::placeOnDesktop(*this);
    m_controller = controller;
    Translate();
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
    m_corner->setCurrentIndex(corner >= 0 && corner < m_corner->count() ? corner : -1);
}

void TMazeSettingsForm::SetControlsEnabled(bool enabled)
{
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
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TMazeSettingsForm::FormClose()
{
    m_fade->FadeOutAndWait();
}

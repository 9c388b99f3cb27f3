/*
 * Builds the fixed-size password dialog by hand, with the label, the masked edit and the default
 * OK button at fixed pixel positions, and centres it over its owner.
 */
#include "app/forms/TEnterPasswordForm.h"

#include "services/forms/ShellFonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kFontPixels = 11;  // the dialogs' small text size
} // namespace

// These flags give a title bar with no close button.
TEnterPasswordForm::TEnterPasswordForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("EnterPasswordForm"));
    setWindowTitle(QStringLiteral("Enter password"));
    setFixedSize(209, 99);
    setFont(ShellFont(kFontPixels));  // the project's font: the prompt fits its label
    m_label1 = new QLabel(QStringLiteral("Enter password to unlock the database"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(8, 8, 193, 17);
    m_passEdit = new QLineEdit(this);
    m_passEdit->setObjectName(QStringLiteral("PassEdit"));
    m_passEdit->setEchoMode(QLineEdit::Password);
    m_passEdit->setGeometry(8, 32, 193, 24);
    m_okBtn = new QPushButton(QStringLiteral("OK"), this);
    m_okBtn->setObjectName(QStringLiteral("OKBtn"));
    m_okBtn->setGeometry(67, 64, 75, 27);
    // As the default button, OK is pressed by Enter in the edit.
    m_okBtn->setDefault(true);
    // Result 1 is what AskPassword tests for; leaving any other way, such as with Escape, gives 0
    // and no password.
    connect(m_okBtn, &QPushButton::clicked, this, [this] { done(1); });
    // Centred on the window it is shown over.
    if (owner) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

TEnterPasswordForm::~TEnterPasswordForm() = default;

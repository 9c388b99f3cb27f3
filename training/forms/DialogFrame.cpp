#include "training/forms/DialogFrame.h"

#include "services/TFadeThread.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace {

// The front panel's look, and that of the controls on it. Fonts are left to the builders: a style sheet's font
// rule does not reach the controls of a group box.
const char* const kFrontStyle =
    "#%1 { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }"
    "QGroupBox { border: 1px solid #4a6a90; border-radius: 4px; margin-top: 14px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
    // Radio buttons and tick boxes large enough for a finger.
    "QRadioButton::indicator, QCheckBox::indicator { width: 24px; height: 24px; }"
    "QLabel[dialogNumber=\"true\"] { background-color: white; border: 1px solid #4a6a90; }"
    "QComboBox { background-color: white; border: 1px solid #4a6a90; padding-left: 6px; }"
    // An opened list: rows as tall as the list box itself (a finger's target), and the highlighted entry dark
    // text on light blue, like the others on white.
    "QComboBox QAbstractItemView { background-color: white; color: black; outline: none; }"
    "QComboBox QAbstractItemView::item { min-height: 48px; padding-left: 6px; border: none; color: black; }"
    "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover {"
    " background-color: rgb(120, 170, 230); padding-left: 6px; border: none; color: black; }";

} // namespace

DialogFrame MakeDialogFrame(QDialog& dialog, const char* windowName, const QSize& client, const char* frontName,
                            const char* shadowName)
{
    dialog.setObjectName(QString::fromLatin1(windowName));
    dialog.setAttribute(Qt::WA_TranslucentBackground); // the maroon of the layout is the transparent colour
    dialog.setFixedSize(client);
    dialog.setFont(ShellFont(kDialogTextPixels));

    DialogFrame frame;
    frame.shadow = new QWidget(&dialog);
    frame.shadow->setObjectName(QString::fromLatin1(shadowName));
    frame.shadow->setGeometry(8, 8, client.width() - 8, client.height() - 8);
    frame.shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    frame.front = new QWidget(&dialog);
    frame.front->setObjectName(QString::fromLatin1(frontName));
    frame.front->setGeometry(0, 0, client.width() - 8, client.height() - 8);
    frame.front->setStyleSheet(QString::fromLatin1(kFrontStyle).arg(QString::fromLatin1(frontName)));
    return frame;
}

QLabel* AddDialogText(QWidget* parent, const DialogTranslator& translate, const QString& window, const char* name,
                      const QRect& geometry, int pixelSize, bool bold)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    QFont f = parent->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setText(translate ? translate(window, l->objectName()) : QString());
    return l;
}

QLabel* AddDialogPicture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pixmap)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(pixmap);
    return l;
}

QPushButton* AddDialogButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* b = AddDialogControl<QPushButton>(parent, name, caption, geometry);
    b->setAutoDefault(false);
    return b;
}

QPushButton* AddDialogOKButton(QWidget* parent, const QPoint& topLeft)
{
    QPushButton* b = AddDialogButton(parent, "OKButton", QStringLiteral("OK"), QRect(topLeft, QSize(117, 64)));
    b->setDefault(true);
    return b;
}

QLabel* AddDialogNumber(QWidget* parent, const char* name, const QString& number)
{
    auto* l = new QLabel(number, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("dialogNumber", true);
    l->setFont(ShellFont(kDialogNumberPixels, true));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedHeight(kDialogNumberHeight);
    return l;
}

#pragma once
// The look the dialog windows of the game screens share (settings and help windows): borderless, the
// layout's transparent colour around a light-blue front panel with a black shadow 8 pixels right and
// below, the program's font at 20 pixels; texts and pictures placed on the front panel; and the wait for the
// fade-out when such a window closes.
// The settings windows build their controls here, so that the four games' windows look alike: the front
// panel's style sheet gives group boxes, radio buttons, tick boxes, list boxes and number fields their look
// (indicators large enough for a finger), and the builders below give each control its font (under a style
// sheet a control inside a group box does not take the window's font by itself).
#include "services/forms/ShellFonts.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QPixmap;
class QPushButton;
class QWidget;
class TFadeThread;

struct DialogFrame {
    QWidget* front = nullptr;
    QWidget* shadow = nullptr;
};

// The size of a dialog's texts; group titles are the same size, bold.
constexpr int kDialogTextPixels = 20;
// The height of a number field, and the size of its bold number.
constexpr int kDialogNumberHeight = 52;
constexpr int kDialogNumberPixels = 32;

// Names the dialog, fixes its client size and builds the two panels.
DialogFrame MakeDialogFrame(QDialog& dialog, const char* windowName, const QSize& client, const char* frontName,
                            const char* shadowName);

// A word-wrapped text on `parent` with the translated caption of its name in the dialog's section.
using DialogTranslator = std::function<QString(const QString& window, const QString& key)>;
QLabel* AddDialogText(QWidget* parent, const DialogTranslator& translate, const QString& window, const char* name,
                      const QRect& geometry, int pixelSize, bool bold);
// A centred picture on `parent`.
QLabel* AddDialogPicture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pixmap);

// A control with a caption (a choice, a tick box, a text) in the dialog's font, set on the control itself.
// Touched, not tabbed to: it takes no keyboard focus, so no focus frame follows a touch.
template <class Control>
Control* AddDialogControl(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);
// A push button, as a dialog control; never the window's default button (the OK button is).
QPushButton* AddDialogButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);
// The window's "OK" (117 by 64): a dialog button that is the window's default button (the Enter key).
QPushButton* AddDialogOKButton(QWidget* parent, const QPoint& topLeft);
// A number shown in a white field, centred, bold, kDialogNumberHeight high; width and place are the caller's.
QLabel* AddDialogNumber(QWidget* parent, const char* name, const QString& number);

// A group box (or a radio group) with its title in the dialog's bold font.
template <class Group>
Group* AddDialogGroup(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* group = new Group(parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(geometry);
    group->setFont(ShellFont(kDialogTextPixels, true));
    return group;
}

template <class Control>
Control* AddDialogControl(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* control = new Control(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    control->setFont(ShellFont(kDialogTextPixels));
    control->setFocusPolicy(Qt::NoFocus);
    return control;
}

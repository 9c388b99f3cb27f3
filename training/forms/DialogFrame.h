#pragma once
// The look the dialog windows of the game screens share (settings and help windows): borderless, the
// layout's transparent colour around a light-blue front panel with a black shadow 8 pixels right and
// below, the program's font at 20 pixels; texts and pictures placed on the front panel; and the wait for the
// fade-out when such a window closes.
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QPixmap;
class QWidget;
class TFadeThread;

struct DialogFrame {
    QWidget* front = nullptr;
    QWidget* shadow = nullptr;
};

// Names the dialog, fixes its client size and builds the two panels.
DialogFrame MakeDialogFrame(QDialog& dialog, const char* windowName, const QSize& client, const char* frontName,
                            const char* shadowName);

// A word-wrapped text on `parent` with the translated caption of its name in the dialog's section.
using DialogTranslator = std::function<QString(const QString& window, const QString& key)>;
QLabel* AddDialogText(QWidget* parent, const DialogTranslator& translate, const QString& window, const char* name,
                      const QRect& geometry, int pixelSize, bool bold);
// A centred picture on `parent`.
QLabel* AddDialogPicture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pixmap);

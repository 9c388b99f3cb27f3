#include "training/forms/DialogFrame.h"

#include "services/TFadeThread.h"
#include "services/forms/ShellFonts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QThread>

DialogFrame MakeDialogFrame(QDialog& dialog, const char* windowName, const QSize& client, const char* frontName,
                            const char* shadowName)
{
    dialog.setObjectName(QString::fromLatin1(windowName));
    dialog.setAttribute(Qt::WA_TranslucentBackground); // the maroon of the layout is the transparent colour
    dialog.setFixedSize(client);
    dialog.setFont(ShellFont(20));

    DialogFrame frame;
    frame.shadow = new QWidget(&dialog);
    frame.shadow->setObjectName(QString::fromLatin1(shadowName));
    frame.shadow->setGeometry(8, 8, client.width() - 8, client.height() - 8);
    frame.shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    frame.front = new QWidget(&dialog);
    frame.front->setObjectName(QString::fromLatin1(frontName));
    frame.front->setGeometry(0, 0, client.width() - 8, client.height() - 8);
    frame.front->setStyleSheet(QStringLiteral("#%1 { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }")
                                   .arg(QString::fromLatin1(frontName)));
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

/*
 * Carries out the trainer's dialog requests with Qt. Texts come from an optional translator.
 * Errors go to the program's error window, or to a message box when there is none. Result windows
 * come from an installed callback or, failing that, a modal form. Busy cursors are pushed on Qt's
 * application-wide override-cursor stack and counted, so that this object only ever pops the
 * cursors it pushed itself.
 */
#include "training/forms/QtTrainerDialogs.h"

#include "port/MessageBox.h"
#include "services/forms/TErrorFrm.h"

#include "training/forms/ResultWindows.h"

#include <QApplication>
#include <QGuiApplication>

QtTrainerDialogs::QtTrainerDialogs(Translator translator, CardResultWindow cardResult,
                                   TrainingResultWindow trainingResult)
    : m_translator(std::move(translator)), m_cardResult(std::move(cardResult)), m_trainingResult(std::move(trainingResult))
{
}

QtTrainerDialogs::~QtTrainerDialogs()
{
    // Cursors that are still pushed when the object dies are popped, so no busy cursor outlives
    // it.
    while (m_overrides > 0) {
        QGuiApplication::restoreOverrideCursor();
        --m_overrides;
    }
}

QString QtTrainerDialogs::Text(const QString& window, const QString& key)
{
    // Without a translator every text is empty.
    return m_translator ? m_translator(window, key) : QString();
}

void QtTrainerDialogs::ShowErrorWindow(const QString& text)
{
    // The error window is used when it exists; it is shown with its close image and made modal
    // before the text is displayed.
    if (ErrorFrm) {
        ErrorFrm->ShowCloseImage();
        ErrorFrm->SetModal();
        ErrorFrm->Display(text);
    } else {
        port::showErrorBox(text);
    }
}

void QtTrainerDialogs::ShowCardResult(CQelBDataManager* dataManager, CQelTraining* training, bool lowerIsBetter,
                                      const QString& resultText)
{
    // An installed window takes the place of the built-in form.
    if (m_cardResult) {
        m_cardResult(dataManager, training, lowerIsBetter, resultText);
        return;
    }
    // The form is parented to the current modal window, if any, so it opens over that window.
    // exec() blocks until the form closes.
    TResultForm form(QApplication::activeModalWidget(), dataManager, training, lowerIsBetter, m_translator);
    form.SetResultText(resultText);
    form.exec();
}

void QtTrainerDialogs::ShowTrainingResult(const QString& resultText)
{
    if (m_trainingResult) {
        m_trainingResult(resultText);
        return;
    }
    TTrainingResultForm form(QApplication::activeModalWidget(), m_translator);
    form.SetResultText(resultText);
    form.exec();
}

void QtTrainerDialogs::SetCursor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::Busy:
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_overrides;
        break;
    case Cursor::Restore:
        // A restore with nothing pushed by this object is ignored, so cursors pushed by other code
        // stay in place.
        if (m_overrides > 0) {
            QGuiApplication::restoreOverrideCursor();
            --m_overrides;
        }
        break;
    case Cursor::Default:
        // Default pops every cursor this object pushed, however many Busy calls there were.
        while (m_overrides > 0) {
            QGuiApplication::restoreOverrideCursor();
            --m_overrides;
        }
        break;
    }
}

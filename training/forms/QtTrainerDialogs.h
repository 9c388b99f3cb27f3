#pragma once
// The program's TrainerDialogs: texts from the translation store the shell installs, the program's error
// window (ErrorFrm), the result windows (TTrainingResultForm, TResultForm, unless the caller installs
// others) and the application's override cursor.
#include "training/TrainerDialogs.h"

#include <functional>

class QtTrainerDialogs final : public TrainerDialogs {
public:
    using Translator = std::function<QString(const QString& window, const QString& key)>;
    using CardResultWindow =
        std::function<void(CQelBDataManager*, CQelTraining*, bool lowerIsBetter, const QString& resultText)>;
    using TrainingResultWindow = std::function<void(const QString& resultText)>;

    explicit QtTrainerDialogs(Translator translator = {}, CardResultWindow cardResult = {},
                              TrainingResultWindow trainingResult = {});
    ~QtTrainerDialogs() override;

    QString Text(const QString& window, const QString& key) override;
    void ShowErrorWindow(const QString& text) override;
    void ShowCardResult(CQelBDataManager* dataManager, CQelTraining* training, bool lowerIsBetter,
                        const QString& resultText) override;
    void ShowTrainingResult(const QString& resultText) override;
    void SetCursor(Cursor cursor) override;

private:
    Translator m_translator;
    CardResultWindow m_cardResult;
    TrainingResultWindow m_trainingResult;
    int m_overrides = 0; // override cursors this object has pushed
};

#pragma once
// The two windows that close a game: TTrainingResultForm shows a free game's result, TResultForm a card
// game's result with its rank among the person's earlier trainings of the same kind. Both are small
// borderless modal dialogs over a dimmed screen, with their texts from the language file.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CQelBDataManager;
class CQelTraining;
class QLabel;
class QPushButton;
class QWidget;
class TFadeThread;

// The look both windows share: a black shadow behind the front panel, a header panel and an OK button;
// fades in when shown and out (waiting for the fade) when it closes.
class ResultDialogBase : public QDialog {
public:
    using Translator = std::function<QString(const QString& window, const QString& key)>;
    ~ResultDialogBase() override;

    QLabel* Header() const { return m_header; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    ResultDialogBase(QWidget* owner, const char* windowName, const char* frontName, QSize client, Translator translate);
    QString Text(const char* key) const;
    QLabel* AddLabel(const char* name, const QRect& geometry, int pixels, Qt::Alignment alignment);
    QWidget* Front() const { return m_front; }

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    Translator m_translate;
    QWidget* m_front = nullptr;
    QLabel* m_header = nullptr;
    QPushButton* m_ok = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

class TTrainingResultForm final : public ResultDialogBase {
public:
    static constexpr int kClientWidth = 576;
    static constexpr int kClientHeight = 312;

    TTrainingResultForm(QWidget* owner, Translator translate);
    void SetResultText(const QString& text);
    QLabel* ResultLabel() const { return m_result; }
    QLabel* ResultUnitLabel() const { return m_unit; }

private:
    QLabel* m_unit = nullptr;
    QLabel* m_result = nullptr;
};

class TResultForm final : public ResultDialogBase {
public:
    static constexpr int kClientWidth = 652;
    static constexpr int kClientHeight = 442;

    // Shows the training's result (truncated) and, with a data manager, its rank among the person's
    // cached trainings; without one the outcome stays hidden.
    TResultForm(QWidget* owner, CQelBDataManager* dataManager, CQelTraining* training, bool lowerIsBetter,
                Translator translate);
    void RankResult();
    // The result as the game words it (a time for a game that counts time); the constructor shows the
    // truncated number.
    void SetResultText(const QString& text);

    QLabel* TrainingResultLabel() const { return m_trainingResult; }
    QLabel* OutcomeLabel() const { return m_outcome; }

private:
    CQelBDataManager* m_dataManager;
    CQelTraining* m_training;
    bool m_lowerIsBetter;
    QLabel* m_resultLabel = nullptr;
    QLabel* m_trainingResult = nullptr;
    QLabel* m_outcome = nullptr;
};

#pragma once
// The result dialog of the weight measurement: the weight and the BMI with its class, and a note that
// the BMI does not account for body type. Borderless, dims the screen behind it, lives for one result.
#include "port/Timer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TFadeThread;

class TWeightResultForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "WeightResultForm";
    static constexpr int kClientWidth = 711;
    static constexpr int kClientHeight = 465;

    using Translator = std::function<QString(const QString& window, const QString& key)>;
    TWeightResultForm(QWidget* owner, Translator translate, bool si,
                      port::TimerFactory& timers = port::qtTimerFactory());
    ~TWeightResultForm() override;

    void Translate();
    void SetResult(const QString& weightText, const QString& bmiText);
    void OKButtonClick();
    void FormShow();
    void FormClose();

    QLabel* WeightResultLabel() const { return m_weightResult; }
    QLabel* BMIResultLabel() const { return m_bmiResult; }
    QLabel* WeightUnitLabel() const { return m_weightUnit; }
    QPushButton* OKButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    Translator m_translate;
    bool m_si;
    QWidget* m_frontPanel = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_weightUnit = nullptr;
    QLabel* m_weightResult = nullptr;
    QLabel* m_bmiUnit = nullptr;
    QLabel* m_bmiResult = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

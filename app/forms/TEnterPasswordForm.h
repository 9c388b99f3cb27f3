#pragma once
// The database password prompt: one masked line and an OK button (modal result 1). Fixed English captions.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TEnterPasswordForm final : public QDialog {
    Q_OBJECT
public:
    explicit TEnterPasswordForm(QWidget* owner = nullptr);
    ~TEnterPasswordForm() override;

    QLineEdit* PassEdit() const { return m_passEdit; }
    QPushButton* OKBtn() const { return m_okBtn; }

private:
    QLabel* m_label1 = nullptr;
    QLineEdit* m_passEdit = nullptr;
    QPushButton* m_okBtn = nullptr;
};

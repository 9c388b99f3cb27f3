#pragma once
// The settings window of the Maze game: the maze's size (applied by Generate), a new maze, checkpoints
// on or off, the starting corner, flip and mirror. Every change goes straight to the controller, which
// reads the choices when it needs them. Borderless, with a black shadow; dims the screen while shown;
// hidden between its showings, so it keeps its choices.
#include "port/Timer.h"
#include "training/MazeViews.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TFadeThread;

class TMazeSettingsForm : public QDialog, public MazeSettingsView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 256;
    static constexpr int kClientHeight = 520;

    TMazeSettingsForm(QWidget* owner, MazeSettingsTarget* controller, port::TimerFactory& timers = port::qtTimerFactory());
    ~TMazeSettingsForm() override;

    // MazeSettingsView.
    bool IsSmallMaze() const override;
    bool IsBigMaze() const override;
    void SelectSize(bool big) override;
    bool CheckpointsShown() const override;
    int Corner() const override;
    void SetCorner(int corner) override;
    void SetControlsEnabled(bool enabled) override;
    void ShowModal() override;

    void Translate();

    // Handlers.
    void SizeClick(QRadioButton* clicked);
    void GenerateBitBtnClick();
    void CheckpointsCheckBoxClick();
    void CornerComboBoxChange();
    void FlipBitBtnClick();
    void MirrorBitBtnClick();
    void OKButtonClick();
    void FormShow();
    void FormClose();

    // Controls, for tests.
    QRadioButton* X10RadioButton() const { return m_x10; }
    QRadioButton* X15RadioButton() const { return m_x15; }
    QPushButton* GenerateBitBtn() const { return m_generate; }
    QCheckBox* CheckpointsCheckBox() const { return m_checkpoints; }
    QComboBox* CornerComboBox() const { return m_corner; }
    QPushButton* FlipBitBtn() const { return m_flip; }
    QPushButton* MirrorBitBtn() const { return m_mirror; }
    QPushButton* OKButton() const { return m_okButton; }
    QGroupBox* CreateGroupBox() const { return m_createGroup; }
    QGroupBox* ModifyGroupBox() const { return m_modifyGroup; }
    QLabel* StartingCornerLabel() const { return m_cornerLabel; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    MazeSettingsTarget* m_controller = nullptr;
    QWidget* m_panel1 = nullptr;
    QWidget* m_mainPanel = nullptr;
    QGroupBox* m_createGroup = nullptr;
    QRadioButton* m_x10 = nullptr;
    QRadioButton* m_x15 = nullptr;
    QPushButton* m_generate = nullptr;
    QGroupBox* m_modifyGroup = nullptr;
    QCheckBox* m_checkpoints = nullptr;
    QLabel* m_cornerLabel = nullptr;
    QComboBox* m_corner = nullptr;
    QPushButton* m_flip = nullptr;
    QPushButton* m_mirror = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

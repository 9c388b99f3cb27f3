#pragma once
// The exercise list's window "ExerciseListForm": full screen (1280 by 1024 as designed), light blue;
// HeaderPanel and HelpLabel on top, ExerciseStringGrid (name and state of each exercise, 48 px rows) with
// UpButton and DownButton beside it, and BottomPanel with StartImage, CloseImage and WriteImage (the write
// picture takes the close picture's place once an exercise left a result; both close the list).
// A thin view of CQelExerciseListCtrl.
#include "card/CQelExerciseListCtrl.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

class TExerciseListForm final : public QDialog, public ExerciseListView {
public:
    static constexpr int kClientWidth = 1280;
    static constexpr int kClientHeight = 1024;
    static constexpr int kRowHeight = 48;
    static constexpr int kColumnWidth = 525;
    static constexpr int kDesignedRows = 12;
    static const QColor kDoneColour;
    static const QColor kSelectedColour;

    explicit TExerciseListForm(CQelExerciseListCtrl& controller);
    ~TExerciseListForm() override;

    // ExerciseListView
    void SetRowCount(int rows) override;
    void SetCell(int column, int row, const QString& text) override;
    int SelectedRow() const override;
    void ShowWritePicture() override;
    void ShowError(const QString& text) override;
    int ShowModal() override;

    // Handlers.
    void StartImageClick();
    void CloseImageClick();
    void UpButtonClick();
    void DownButtonClick();
    // Colours every row: the selected one highlighted, done ones grey.
    void ExerciseStringGridDrawCell();

    QTableWidget* Grid() const { return m_grid; }
    QLabel* HelpLabel() const { return m_helpLabel; }
    QWidget* StartImage() const { return m_startImage; }
    QWidget* CloseImage() const { return m_closeImage; }
    QWidget* WriteImage() const { return m_writeImage; }
    QLabel* CloseLabel() const { return m_closeLabel; }
    QLabel* WriteLabel() const { return m_writeLabel; }
    QPushButton* UpButton() const { return m_upButton; }
    QPushButton* DownButton() const { return m_downButton; }

private:
    void Translate();
    void PlaceForm();
    void SelectRow(int row);

    CQelExerciseListCtrl& m_controller;
    QWidget* m_headerPanel = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLabel* m_helpLabel = nullptr;
    QWidget* m_legendPanel = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_upButton = nullptr;
    QPushButton* m_downButton = nullptr;
    QWidget* m_bottomPanel = nullptr;
    QWidget* m_startImage = nullptr;
    QLabel* m_startLabel = nullptr;
    QWidget* m_closeImage = nullptr;
    QLabel* m_closeLabel = nullptr;
    QWidget* m_writeImage = nullptr;
    QLabel* m_writeLabel = nullptr;
    int m_selectedRow = 0;
};

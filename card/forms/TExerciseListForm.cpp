/*
 * Builds a frameless, fixed-size dialog that lists exercises in a two-column grid, with up and
 * down arrows and Start, Close and Write pictures drawn at run time. The controller supplies the
 * done flags, the beep thread and the start action. The form itself keeps only the selected row,
 * and it recolours every cell after each change. A cell press and the arrows both select through
 * SelectRow. The write picture lies exactly over the close picture and, once ShowWritePicture
 * shows it, ends the dialog with the same close result.
 */
#include "card/forms/TExerciseListForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/SoundNumbers.h"
#include "services/TextCtrl.h"
#include "services/forms/ShellFonts.h"
#include "services/forms/TErrorFrm.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>

#include <functional>

// The grey foreground for rows whose IsDone returns 1; ExerciseStringGridDrawCell applies it to
// both columns of such a row.
const QColor TExerciseListForm::kDoneColour(160, 160, 164);
// The colour of an active window caption's gradient, as the system draws it.
const QColor TExerciseListForm::kSelectedColour(185, 209, 234);

namespace {

// The window background, set through the palette; autofill is switched on so the frameless dialog
// paints it.
const QColor kBackground(190, 220, 255);
// The bottom panel is anchored at kClientHeight minus kBottomHeight, so changing this height moves
// the pictures and their captions.
constexpr int kHeaderHeight = 83;
constexpr int kBottomHeight = 174;
// The side of every round picture: Round draws at this size and the ClickPicture rectangles use it
// too, so each pixmap fills its label exactly.
constexpr int kPictureSize = 120;

// A picture that answers a touch.
class ClickPicture final : public QLabel {
public:
    // Places the label at a fixed rectangle with a centred pixmap; with an empty onClick, a press
    // does nothing.
    ClickPicture(QWidget* parent, const char* name, const QRect& geometry, const QPixmap& pixmap,
                 std::function<void()> onClick)
        : QLabel(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QString::fromLatin1(name));
        setGeometry(geometry);
        setPixmap(pixmap);
        setAlignment(Qt::AlignCenter);
    }

protected:
    // Only a left-button press fires the callback, and it fires on press rather than release;
    // other buttons are ignored.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Draws a filled circle inset by 5% on each side of a transparent square, outlined 150% darker
// with a pen one thirtieth of the size (4 px at 120). The sign is then drawn on top with the same
// painter.
QPixmap Round(QColor fill, const std::function<void(QPainter&, int)>& sign)
{
    const int size = kPictureSize;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(fill.darker(150), size / 30.0));
    p.drawEllipse(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9));
    sign(p, size);
    return pm;
}

// A green circle with a white triangle pointing right; its corners are fractions of the size, so
// it scales with kPictureSize.
QPixmap StartPicture()
{
    return Round(QColor(0x2E, 0xA0, 0x43), [](QPainter& p, int s) {
        QPainterPath tri;
        tri.moveTo(s * 0.38, s * 0.28);
        tri.lineTo(s * 0.74, s * 0.5);
        tri.lineTo(s * 0.38, s * 0.72);
        tri.closeSubpath();
        p.fillPath(tri, Qt::white);
    });
}

// A red circle with a white cross whose strokes are a tenth of the size wide, with round caps.
QPixmap ClosePicture()
{
    return Round(QColor(0xC8, 0x32, 0x32), [](QPainter& p, int s) {
        p.setPen(QPen(Qt::white, s / 10.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    });
}

QPixmap WritePicture()
{
    // A card with an arrow into it.
    return Round(QColor(0x1F, 0x6F, 0xC8), [](QPainter& p, int s) {
        p.setPen(QPen(Qt::white, s / 30.0));
        p.setBrush(Qt::NoBrush);
        // The card outline spans 0.28 to 0.72 across and 0.5 to 0.74 down; the shaft ends at 0.44
        // and the arrow head's tip at 0.47, just above the card's top edge.
        p.drawRoundedRect(QRectF(s * 0.28, s * 0.5, s * 0.44, s * 0.24), s * 0.03, s * 0.03);
        p.setPen(QPen(Qt::white, s / 14.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.44));
        QPainterPath head;
        head.moveTo(s * 0.4, s * 0.36);
        head.lineTo(s * 0.5, s * 0.47);
        head.lineTo(s * 0.6, s * 0.36);
        p.strokePath(head, QPen(Qt::white, s / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    });
}

// A black triangle in a 50 by 42 transparent pixmap, pointing up or down; this matches the icon
// size set on both arrow buttons.
QPixmap Arrow(bool up)
{
    QPixmap pm(50, 42);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    if (up) {
        tri.moveTo(25, 6);
        tri.lineTo(45, 36);
        tri.lineTo(5, 36);
    } else {
        tri.moveTo(5, 6);
        tri.lineTo(45, 6);
        tri.lineTo(25, 36);
    }
    tri.closeSubpath();
    p.fillPath(tri, Qt::black);
    return pm;
}

// A centred label in ShellFont at the given pixel size; its text is filled in later by Translate.
QLabel* Caption(QWidget* parent, const char* name, const QRect& geometry, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(ShellFont(pixelSize, true));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Gives the controller the concrete form behind the ExerciseListView interface.
std::unique_ptr<ExerciseListView> MakeExerciseListForm(CQelExerciseListCtrl& controller)
{
    return std::make_unique<TExerciseListForm>(controller);
}

// The controller is held by reference and used on every click and repaint, so it must outlive the
// form. The closing order matters: Translate fills the captions, PlaceForm fixes the size and
// position, and SetRowCount creates the grid items and paints them.
TExerciseListForm::TExerciseListForm(CQelExerciseListCtrl& controller) : m_controller(controller)
{
    setObjectName(QStringLiteral("ExerciseListForm"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    resize(kClientWidth, kClientHeight);

    m_headerPanel = new QWidget(this);
    m_headerPanel->setObjectName(QStringLiteral("HeaderPanel"));
    m_headerPanel->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    m_headerLabel = Caption(m_headerPanel, "HeaderCaption", QRect(0, 0, kClientWidth, kHeaderHeight), 56);

    m_helpLabel = new QLabel(this);
    m_helpLabel->setObjectName(QStringLiteral("HelpLabel"));
    m_helpLabel->setGeometry(40, kHeaderHeight + 10, kClientWidth - 80, 80);
    m_helpLabel->setFont(ShellFont(28));
    m_helpLabel->setAlignment(Qt::AlignCenter);
    m_helpLabel->setWordWrap(true);

    // The grid is sized to exactly two columns and kDesignedRows rows, plus 4 pixels; with its
    // scroll bars off, further rows are reached only by scrolling to the selection.
    const int gridWidth = 2 * kColumnWidth;
    const int gridHeight = kDesignedRows * kRowHeight;
    const int gridTop = kHeaderHeight + 100;
    m_legendPanel = new QWidget(this);
    m_legendPanel->setObjectName(QStringLiteral("LegendPanel"));
    // Shifted 50 pixels left of centre, which leaves room for the arrow buttons on its right.
    m_legendPanel->setGeometry((kClientWidth - gridWidth) / 2 - 50, gridTop, gridWidth + 4, gridHeight + 4);
    m_grid = new QTableWidget(m_legendPanel);
    m_grid->setObjectName(QStringLiteral("ExerciseStringGrid"));
    m_grid->setGeometry(0, 0, gridWidth + 4, gridHeight + 4);
    m_grid->setColumnCount(2);
    m_grid->setColumnWidth(0, kColumnWidth);
    m_grid->setColumnWidth(1, kColumnWidth);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setFont(ShellFont(32));
    // A press on either column selects its row; the column is ignored.
    QObject::connect(m_grid, &QTableWidget::cellPressed, this, [this](int row, int) { SelectRow(row); });

    // The arrow buttons sit 20 pixels right of the grid panel; the down button's bottom edge lines
    // up with the grid's bottom.
    const int buttonLeft = m_legendPanel->geometry().right() + 20;
    m_upButton = new QPushButton(this);
    m_upButton->setObjectName(QStringLiteral("UpButton"));
    m_upButton->setGeometry(buttonLeft, gridTop, 80, 80);
    m_upButton->setIcon(Arrow(true));
    m_upButton->setIconSize(QSize(50, 42));
    QObject::connect(m_upButton, &QPushButton::clicked, this, [this] { UpButtonClick(); });
    m_downButton = new QPushButton(this);
    m_downButton->setObjectName(QStringLiteral("DownButton"));
    m_downButton->setGeometry(buttonLeft, gridTop + gridHeight - 80, 80, 80);
    m_downButton->setIcon(Arrow(false));
    m_downButton->setIconSize(QSize(50, 42));
    QObject::connect(m_downButton, &QPushButton::clicked, this, [this] { DownButtonClick(); });

    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    m_bottomPanel->setGeometry(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);
    const int picTop = 4;
    const int labelTop = picTop + kPictureSize;
    m_startImage = new ClickPicture(m_bottomPanel, "StartImage", QRect(300, picTop, kPictureSize, kPictureSize),
                                    StartPicture(), [this] { StartImageClick(); });
    m_startLabel = Caption(m_bottomPanel, "StartLabel", QRect(200, labelTop, kPictureSize + 200, 40), 30);
    m_closeImage = new ClickPicture(m_bottomPanel, "CloseImage", QRect(860, picTop, kPictureSize, kPictureSize),
                                    ClosePicture(), [this] { CloseImageClick(); });
    m_closeLabel = Caption(m_bottomPanel, "CloseLabel", QRect(760, labelTop, kPictureSize + 200, 40), 30);
    // This picture uses the close picture's rectangle and the same handler, so when it is shown in
    // place of the close picture it also ends the dialog with kCloseResult.
    m_writeImage = new ClickPicture(m_bottomPanel, "WriteImage", m_closeImage->geometry(), WritePicture(),
                                    [this] { CloseImageClick(); });
    m_writeLabel = Caption(m_bottomPanel, "WriteLabel", m_closeLabel->geometry(), 30);
    // Hidden until ShowWritePicture swaps it in.
    m_writeImage->hide();
    m_writeLabel->hide();

    Translate();
    PlaceForm();
    SetRowCount(kDesignedRows);
}

TExerciseListForm::~TExerciseListForm() = default;

// Each text is looked up by the window's object name together with a widget's name, so renaming
// either breaks the lookup.
void TExerciseListForm::Translate()
{
    // kelvo-translations: ExerciseListForm HeaderPanel HelpLabel StartLabel WriteLabel CloseLabel
    const TextCtrl& text = TextCtrl::GetInstance();
    const QString window = objectName();
    m_headerLabel->setText(text.GetText(window, QStringLiteral("HeaderPanel")));
    m_helpLabel->setText(text.GetText(window, QStringLiteral("HelpLabel")));
    m_startLabel->setText(text.GetText(window, QStringLiteral("StartLabel")));
    m_writeLabel->setText(text.GetText(window, QStringLiteral("WriteLabel")));
    m_closeLabel->setText(text.GetText(window, QStringLiteral("CloseLabel")));
}

void TExerciseListForm::PlaceForm()
{
    // The design size, placed like every window of the program (centred on the desktop); black beside it
    // over a wider main window.
    setFixedSize(kClientWidth, kClientHeight);
    port::placeOnDesktop(*this);
    port::coverScreenBehind(*this);
}

// Creates items only for cells that lack them, so calling this again keeps the existing texts. The
// selection is always reset to row 0 and the view scrolled to the top; with zero rows, row 0
// selects nothing and the repaint loop does no work.
void TExerciseListForm::SetRowCount(int rows)
{
    m_grid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 2; ++column) {
            if (!m_grid->item(row, column)) {
                auto* item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                m_grid->setItem(row, column, item);
            }
        }
    }
    m_selectedRow = 0;
    m_grid->scrollToTop();
    ExerciseStringGridDrawCell();
}

// The column comes first here, unlike QTableWidget's row-first calls. A cell outside the grid is
// skipped, but the grid is repainted anyway.
void TExerciseListForm::SetCell(int column, int row, const QString& text)
{
    if (QTableWidgetItem* item = m_grid->item(row, column))
        item->setText(text);
    ExerciseStringGridDrawCell();
}

int TExerciseListForm::SelectedRow() const
{
    return m_selectedRow;
}

void TExerciseListForm::ShowWritePicture()
{
    // kelvo-translations: ExerciseListForm _WriteHelp
    m_closeImage->hide();
    m_closeLabel->hide();
    m_writeImage->show();
    m_writeLabel->show();
    // The help line names the button that ends the list, and that is now the write picture.
    m_helpLabel->setText(TextCtrl::GetInstance().SafeGetText(objectName(), QStringLiteral("_WriteHelp")));
}

// Does nothing while the error window does not exist; otherwise shows the text modally, with its
// close picture.
void TExerciseListForm::ShowError(const QString& text)
{
    if (!ErrorFrm)
        return;
    ErrorFrm->SetModal();
    ErrorFrm->ShowCloseImage();
    ErrorFrm->Display(text);
}

// Blocks in a local event loop until done() is called, and returns the code passed to done, such
// as kCloseResult.
int TExerciseListForm::ShowModal()
{
    return exec();
}

void TExerciseListForm::StartImageClick()
{
    // A row whose IsDone is exactly 1 cannot be started again; the click is then silent and
    // nothing changes.
    if (m_controller.IsDone(m_selectedRow) == 1)
        return;
    // The click sound plays only when the controller has a beep thread.
    if (BeepThread* beep = m_controller.GetBeepThread())
        beep->Play(sound::Click);
    m_controller.StartSelected();
    // Colours are recomputed from IsDone after the start.
    ExerciseStringGridDrawCell();
}

void TExerciseListForm::CloseImageClick()
{
    if (BeepThread* beep = m_controller.GetBeepThread())
        beep->Play(sound::Click);
    done(CQelExerciseListCtrl::kCloseResult);
}

void TExerciseListForm::SelectRow(int row)
{
    // Rows outside the grid are ignored, and the selection keeps its old value.
    if (row < 0 || row >= m_grid->rowCount())
        return;
    m_selectedRow = row;
    // The grid shows its designed rows only and has no scroll bars: a selection below them is scrolled
    // into view, as the arrows are the only way to reach it.
    if (QTableWidgetItem* item = m_grid->item(row, 0))
        m_grid->scrollToItem(item);
    ExerciseStringGridDrawCell();
}

void TExerciseListForm::UpButtonClick()
{
    // Stops at the first row; there is no wrap-around.
    if (m_selectedRow > 0)
        SelectRow(m_selectedRow - 1);
}

void TExerciseListForm::DownButtonClick()
{
    // Stops at the last row: with 5 rows and row 4 selected, a press does nothing.
    if (m_selectedRow < m_grid->rowCount() - 1)
        SelectRow(m_selectedRow + 1);
}

// Repaints every row from scratch. The selected row gets kSelectedColour in both columns and the
// other rows the default background; text is grey for done rows and black otherwise, so one call
// after any change keeps all cells consistent.
void TExerciseListForm::ExerciseStringGridDrawCell()
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const bool done = m_controller.IsDone(row) == 1;
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem* item = m_grid->item(row, column);
            if (!item)
                continue;
            item->setBackground(row == m_selectedRow ? QBrush(kSelectedColour) : QBrush());
            item->setForeground(done ? QBrush(kDoneColour) : QBrush(Qt::black));
        }
    }
    // Asks the viewport to repaint once all items are recoloured.
    m_grid->viewport()->update();
}

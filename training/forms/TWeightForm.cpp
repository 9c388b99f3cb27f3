/*
 * Builds the full-screen weight-measurement window as a Qt dialog that implements WeightView, so
 * CQelBWeightCtrl can drive it. The constructor lays out a header, a chart view over the shared
 * BmiChart model, a right panel with weight, height, height buttons and BMI legend, and a bottom
 * panel with a progress bar and start and close pictures. The controller pushes values in through
 * the WeightView methods, and clicks go back to it through the handlers. Every handler tests
 * m_controller first, so the form also works without a controller. SI or imperial layout is fixed
 * once at construction, Relayout runs on each resize, and a fade runs on show and on close.
 */
#include "training/forms/TWeightForm.h"

#include "data/CQelPerson.h"
#include "port/MessageBox.h"
#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "training/BmiChart.h"
#include "training/CQelBWeightCtrl.h"
#include "training/forms/BmiChartView.h"
#include "training/forms/FillBar.h"
#include "training/forms/FormParts.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TWeightResultForm.h"
#include "training/forms/TouchImage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

// kelvo-translations: WeightForm HeaderPanel BMILabel UnderweightLabel NormalLabel OverweightLabel Obese1Label Obese2Label Obese3Label YouLabel StartLabel CloseLabel
// kelvo-translations: WeightForm _Height_cm _Weight_kg _Height_inch _Weight_lbs
// kelvo-translations: BaseTrainerForm _Stop

namespace {

// Shared by the header and the right panel.
const QColor kLightBlue(190, 220, 255);
// Indexed in BmiClass order 0 to 5; each name is both the legend label's object name and its
// translation key in Translate.
const char* const kLegendNames[6] = {"UnderweightLabel", "NormalLabel", "OverweightLabel",
                                     "Obese1Label",      "Obese2Label", "Obese3Label"};
// Shown as they stand until Translate replaces them; without a controller they stay.
const char* const kLegendDefaults[6] = {"Underweight", "Normal", "Overweight",
                                        "Obese Class I", "Obese Class II", "Obese Class III"};

using formparts::label;
using formparts::panel;

// A white value panel with a black shadow behind it.
QLabel* valuePanel(QWidget* parent, const char* name, const char* shadowName, const QRect& geometry,
                   QWidget** shadow)
{
    *shadow = panel(parent, shadowName, geometry.translated(6, 6), Qt::black);
    // The shadow is created first and sits 6 pixels down and right, so the label, a later sibling,
    // is stacked above it and only the offset edge shows.
    QLabel* l = label(parent, name, QString(), geometry, 44, true, Qt::AlignCenter);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

// Paints a filled triangle into a 28 by 20 transparent pixmap, with the apex at the top for up and
// at the bottom otherwise.
QIcon arrow(bool up)
{
    QPixmap pm(28, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x40, 0x70));
    const QPolygonF tri = up ? QPolygonF({QPointF(2, 18), QPointF(26, 18), QPointF(14, 2)})
                             : QPolygonF({QPointF(2, 2), QPointF(26, 2), QPointF(14, 18)});
    p.drawPolygon(tri);
    return QIcon(pm);
}

// No auto-repeat, so one press is one height step; no focus, so a touch does not move focus away
// from the window.
QPushButton* arrowButton(QWidget* parent, const char* name, bool up)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(arrow(up));
    b->setIconSize(QSize(28, 20));
    b->setAutoRepeat(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A filled black circle for the "You" row of the legend.
QPixmap youCircle()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(2, 2, 20, 20));
    return pm;
}

// The dimming layer: a black, half-transparent child over the whole window that takes every touch.
class DimmingOverlay final : public DimmingLayer {
public:
    // Deleting the overlay deletes the layer widget; the QPointer turns null if the layer is
    // destroyed first (for instance with the form), so the delete is then a no-op.
    explicit DimmingOverlay(QWidget* widget) : m_widget(widget) {}
    ~DimmingOverlay() override { delete m_widget.data(); }

private:
    QPointer<QWidget> m_widget;
};

class QtWeightWindows final : public WeightWindowFactory {
public:
    // The window has no owner widget and keeps a reference to the chart passed in.
    std::unique_ptr<WeightView> CreateWeightWindow(CQelBWeightCtrl& controller, BmiChart& chart) override
    {
        return std::make_unique<TWeightForm>(nullptr, &controller, chart);
    }
};

} // namespace

WeightWindowFactory& qtWeightWindows()
{
    // A function-local static: one factory, built on the first call and kept for the program's
    // lifetime.
    static QtWeightWindows factory;
    return factory;
}

// With no controller, the units default to SI.
TWeightForm::TWeightForm(QWidget* owner, CQelBWeightCtrl* controller, BmiChart& chart)
    : QDialog(owner, Qt::FramelessWindowHint),
      m_controller(controller),
      m_chartModel(chart),
      m_si(controller ? controller->UsesSiUnits() : true)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setWindowTitle(QString::fromLatin1(port::kApplicationTitle)); // as every window of the program
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumSize(1280, 1024);
    setFont(QFont(QStringLiteral("Carlito")));

    // The built-in header text remains only if Translate has no controller.
    m_headerPanel = label(this, "HeaderPanel", QStringLiteral("Weight Measurement"), QRect(), 56, true, Qt::AlignCenter);
    m_headerPanel->setAutoFillBackground(true);
    QPalette headerPal = m_headerPanel->palette();
    headerPal.setColor(QPalette::Window, kLightBlue);
    m_headerPanel->setPalette(headerPal);

    m_leftPanel = panel(this, "LeftPanel", QRect(), palette().color(QPalette::Window));
    m_chart = new BmiChartView(this, chart);

    // Right panel: live weight, height with its buttons, the legend.
    m_rightPanel = panel(this, "RightPanel", QRect(), kLightBlue);
    m_weightLabel = label(m_rightPanel, "WeightLabel", QString(), QRect(20, 10, 260, 32), 26, true);
    QWidget* weightShadow = nullptr;
    // The weight shadow is not kept in a member because its geometry never changes.
    m_weightPanel = valuePanel(m_rightPanel, "WeightPanel", "WeightShadow", QRect(20, 46, 250, 72), &weightShadow);
    m_weightPanel->setText(QStringLiteral("0"));
    m_heightLabel = label(m_rightPanel, "HeightLabel", QString(), QRect(20, 136, 260, 32), 26, true);
    // This geometry is replaced below once the unit mode is known.
    m_heightPanel = valuePanel(m_rightPanel, "HeightPanel", "HeightShadow", QRect(20, 172, 153, 72), &m_heightShadow);
    m_heightPanel->setText(QStringLiteral("175"));
    m_inchPanel = valuePanel(m_rightPanel, "InchPanel", "InchShadow", QRect(138, 172, 72, 72), &m_inchShadow);
    m_upButton = arrowButton(m_rightPanel, "UpButton", true);
    m_downButton = arrowButton(m_rightPanel, "DownButton", false);
    m_inchUpButton = arrowButton(m_rightPanel, "InchUpButton", true);
    m_inchDownButton = arrowButton(m_rightPanel, "InchDownButton", false);

    m_bmiLabel = label(m_rightPanel, "BMILabel", QStringLiteral("Body mass index"), QRect(20, 266, 260, 32), 26, true);
    // Seven rows of 40 pixels (six classes and "You") plus 12 pixels of margin give 292 pixels.
    m_legendPanel = panel(m_rightPanel, "LegendPanel", QRect(20, 302, 256, 7 * 40 + 12), Qt::white);
    // Row tops are 8, 48, 88 and so on up to 208; each square sits 4 pixels lower than its row so
    // it is centred on the 36-pixel label.
    for (int i = 0; i < 6; ++i) {
        const int y = 8 + 40 * i;
        m_legendSquares[std::size_t(i)] = panel(m_legendPanel, QStringLiteral("L%1Panel").arg(i + 1).toLatin1().constData(),
                                                QRect(10, y + 4, 28, 28), BmiChart::ClassColour(BmiClass(i)));
        // Needed so the background set by the style sheet in BuildBmiChart is actually painted on
        // a plain QWidget.
        m_legendSquares[std::size_t(i)]->setAttribute(Qt::WA_StyledBackground);
        m_legendLabels[std::size_t(i)] = label(m_legendPanel, kLegendNames[i], QString::fromLatin1(kLegendDefaults[i]),
                                               QRect(48, y, 200, 36), 22, false);
    }
    auto* you = new QLabel(m_legendPanel);
    you->setObjectName(QStringLiteral("L7Shape"));
    // The circle is in the seventh row: 8 + 240 + 6 = 254, aligned like the squares above it.
    you->setGeometry(12, 8 + 40 * 6 + 6, 24, 24);
    you->setPixmap(youCircle());
    m_youShape = you;
    m_youLabel = label(m_legendPanel, "YouLabel", QStringLiteral("You"), QRect(48, 8 + 40 * 6, 200, 36), 22, false);

    // Bottom panel: progress bar, start/stop and close pictures.
    m_bottomPanel = panel(this, "BottomPanel", QRect(), palette().color(QPalette::Window));
    // A plain bar of its own: the style's progress bar cost a third of the program's time while measuring.
    m_progressBar = new FillBar(m_bottomPanel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    // SetProgress positions are taken in the controller's own range, so the bar is full at
    // CQelBWeightCtrl::kProgressMax.
    m_progressBar->setRange(0, CQelBWeightCtrl::kProgressMax);
    m_progressBar->setValue(0);
    auto picture = [&](const char* name, const QPixmap& pixmap) {
        auto* image = new TouchImage(m_bottomPanel);
        image->setObjectName(QString::fromLatin1(name));
        image->setPixmap(pixmap);
        image->setAlignment(Qt::AlignCenter);
        return image;
    };
    m_startImage = picture("StartImage", trainerpictures::Start(140));
    m_startLabel = label(m_bottomPanel, "StartLabel", QStringLiteral("MEASURE"), QRect(), 22, true, Qt::AlignCenter);
    m_closeImage = picture("CloseImage", trainerpictures::Close(140));
    m_closeLabel = label(m_bottomPanel, "CloseLabel", QStringLiteral("CLOSE"), QRect(), 22, true, Qt::AlignCenter);

    // The start picture starts as "measure"; StartImageClick replaces this handler with the stop
    // handler while a measurement runs.
    m_startImage->setHandler([this] { StartImageClick(); });
    m_closeImage->setHandler([this] { CloseImageClick(); });
    connect(m_upButton, &QPushButton::clicked, this, [this] { UpButtonClick(); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { DownButtonClick(); });
    connect(m_inchUpButton, &QPushButton::clicked, this, [this] { InchUpButtonClick(); });
    connect(m_inchDownButton, &QPushButton::clicked, this, [this] { InchDownButtonClick(); });

    // Unit layout: with imperial units the feet panel is 112 pixels narrower and the inch panel and buttons
    // show.
    const int heightWidth = m_si ? kHeightPanelWidth : kHeightPanelWidth - kImperialNarrowing;
    m_heightPanel->setGeometry(20, 172, heightWidth, 72);
    if (!m_si) {
        // The narrow feet panel holds "10" (the buttons reach 10 ft 11 in) in a font as large as fits.
        QFont feet = m_heightPanel->font();
        // Shrinks one pixel at a time until "10" fits the 41-pixel width, but stops at 12 pixels
        // even if it still does not fit.
        while (feet.pixelSize() > 12 && QFontMetrics(feet).horizontalAdvance(QStringLiteral("10")) > heightWidth)
            feet.setPixelSize(feet.pixelSize() - 1);
        m_heightPanel->setFont(feet);
    }
    m_heightShadow->setGeometry(26, 178, heightWidth, 72);
    // Imperial example: feet panel 20 to 61, arrows at 87, inch panel at 157, inch arrows at 219
    // to 275, all inside the 296-pixel right panel. In SI the arrows start at 207 and the inch
    // controls are hidden.
    const int buttonsLeft = m_si ? 207 : 207 - 120;
    m_upButton->setGeometry(buttonsLeft, 172, 64, 34);
    m_downButton->setGeometry(buttonsLeft, 210, 64, 34);
    m_inchPanel->setGeometry(buttonsLeft + 70, 172, 56, 72);
    m_inchShadow->setGeometry(buttonsLeft + 76, 178, 56, 72);
    m_inchUpButton->setGeometry(buttonsLeft + 132, 172, 56, 34);
    m_inchDownButton->setGeometry(buttonsLeft + 132, 210, 56, 34);
    for (QWidget* w : {static_cast<QWidget*>(m_inchPanel), m_inchShadow, static_cast<QWidget*>(m_inchUpButton),
                       static_cast<QWidget*>(m_inchDownButton)})
        w->setVisible(!m_si);

    // The window covers the screen's work area within its size limits, centred on it; black beside it.
    port::fitToScreen(*this);
    port::coverScreenBehind(*this);
    // Uses the controller's timers when there is one, otherwise the Qt timer factory.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::Window, this, CQelSettings::GetInstance().CheckScreenWidth(),
                                           controller ? controller->GetTimers() : port::qtTimerFactory());
    // Relayout uses the size set by fitToScreen, and Translate needs every label to exist already.
    Relayout();
    Translate();
}

TWeightForm::~TWeightForm()
{
    // The handlers and Text all test m_controller, so from here on they behave as if no controller
    // were attached.
    m_controller = nullptr;
}

QString TWeightForm::Text(const QString& key) const
{
    // The key is looked up in the section named after the window's object name, "WeightForm";
    // without a controller the result is an empty string.
    return m_controller ? m_controller->Translate(objectName(), key) : QString();
}

void TWeightForm::Translate()
{
    // Without a controller, every caption keeps its built-in default.
    if (!m_controller)
        return;
    m_headerPanel->setText(Text(QStringLiteral("HeaderPanel")));
    // Each label's object name is its translation key.
    for (QLabel* l : {m_bmiLabel, m_youLabel, m_startLabel, m_closeLabel})
        l->setText(Text(l->objectName()));
    for (QLabel* l : m_legendLabels)
        l->setText(Text(l->objectName()));
    // The unit keys follow m_si, and the same two strings become the chart's axis titles, so the
    // labels and the chart always show the same units.
    const QString height = Text(m_si ? QStringLiteral("_Height_cm") : QStringLiteral("_Height_inch"));
    const QString weight = Text(m_si ? QStringLiteral("_Weight_kg") : QStringLiteral("_Weight_lbs"));
    m_heightLabel->setText(height);
    m_weightLabel->setText(weight);
    m_chartModel.SetAxisTitles(height, weight);
}

// Header, bottom panel and side panels keep fixed sizes, and the chart takes what is left. At 1264
// × 988 the middle band is 988 − 83 − 248 = 657 high and the chart is 1264 − 65 − 296 = 903 wide.
void TWeightForm::Relayout()
{
    const int w = width(), h = height();
    const int middle = h - kHeaderHeight - kBottomHeight;
    m_headerPanel->setGeometry(0, 0, w, kHeaderHeight);
    m_leftPanel->setGeometry(0, kHeaderHeight, kLeftWidth, middle);
    m_chart->setGeometry(kLeftWidth, kHeaderHeight, w - kLeftWidth - kRightWidth, middle);
    m_rightPanel->setGeometry(w - kRightWidth, kHeaderHeight, kRightWidth, middle);
    m_bottomPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    const int chartWidth = w - kLeftWidth - kRightWidth;
    // The progress bar spans exactly the chart's width and lines up with it.
    m_progressBar->setGeometry(kLeftWidth, 14, chartWidth, 17);
    // At 1264 wide, centre is 65 + 451 = 516, which puts the start picture at x 184 and the close
    // picture at x 704.
    const int centre = kLeftWidth + chartWidth / 2;
    // An offset of 72, about half the 145-pixel picture, centres each picture 260 pixels left or
    // right of the chart's centre.
    m_startImage->setGeometry(centre - 260 - 72, 44, 145, 145);
    m_startLabel->setGeometry(centre - 260 - 72, 192, 145, 30);
    m_closeImage->setGeometry(centre + 260 - 72, 44, 145, 145);
    m_closeLabel->setGeometry(centre + 260 - 72, 192, 145, 30);
}

void TWeightForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

// ---- WeightView

int TWeightForm::RunModal()
{
    // Returns the code passed to done; the close picture gives 2.
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TWeightForm::AppendToCaption(const QString& text)
{
    setWindowTitle(windowTitle() + text);
}

void TWeightForm::SetHeightButtonsEnabled(bool enabled)
{
    // All four arrows are switched together, including the inch arrows that SI mode hides.
    for (QPushButton* b : {m_upButton, m_downButton, m_inchUpButton, m_inchDownButton})
        b->setEnabled(enabled);
}

void TWeightForm::ShowHeight(const QString& text)
{
    m_heightPanel->setText(text);
}

void TWeightForm::ShowInches(const QString& text)
{
    m_inchPanel->setText(text);
}

void TWeightForm::ShowWeight(const QString& text)
{
    m_weightPanel->setText(text);
}

void TWeightForm::SetProgress(int position)
{
    // Repainted with the window's next repaint, and only where the filled width changed.
    m_progressBar->setValue(position);
}

void TWeightForm::BuildBmiChart(const CQelPerson* person)
{
    // Without a person, both values stay empty and Build receives nullopt for each.
    std::optional<int> weight, height;
    if (person) {
        weight = person->GetWeight();
        height = person->GetHeight();
    }
    m_chartModel.Build(weight, height, m_si);
    // The legend squares are restyled with the same class colours plus a black border.
    for (int i = 0; i < 6; ++i) {
        const QColor c = BmiChart::ClassColour(BmiClass(i));
        m_legendSquares[std::size_t(i)]->setStyleSheet(
            QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid black;").arg(c.red()).arg(c.green()).arg(c.blue()));
    }
}

void TWeightForm::RestoreStartPicture()
{
    // The label text falls back to empty when there is no controller.
    m_startImage->setHandler([this] { StartImageClick(); });
    m_startLabel->setText(Text(QStringLiteral("StartLabel")));
}

QString TWeightForm::ClassCaption(BmiClass bmiClass) const
{
    // Returns whatever the legend label shows, translated or default. The class value is used
    // directly as an index, so it must be 0 to 5.
    return m_legendLabels[std::size_t(bmiClass)]->text();
}

std::unique_ptr<DimmingLayer> TWeightForm::ShowDimmingLayer()
{
    // The layer is a child of the form, set to the form's size at the time of the call and raised
    // above every sibling, so it paints over and receives every touch on the window.
    auto* layer = new QWidget(this);
    layer->setObjectName(QStringLiteral("DimmingLayer"));
    layer->setGeometry(rect());
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 128);"));
    layer->show();
    layer->raise();
    m_dimming = layer;
    // If the layer is destroyed by any route, m_dimming is cleared so DimmingWidget never returns
    // a dangling pointer.
    connect(layer, &QObject::destroyed, this, [this] { m_dimming = nullptr; });
    // The caller owns the layer through the overlay; destroying the overlay removes the dimming.
    return std::make_unique<DimmingOverlay>(layer);
}

void TWeightForm::ShowResult(const QString& weightText, const QString& bmiText)
{
    // The dialog lives on the stack for just this call, and its translator reads m_controller each
    // time it runs.
    TWeightResultForm dialog(
        this,
        [this](const QString& window, const QString& key) {
            return m_controller ? m_controller->Translate(window, key) : QString();
        },
        m_si, m_controller ? m_controller->GetTimers() : port::qtTimerFactory());
    dialog.SetResult(weightText, bmiText);
    // Exposed through ResultDialog while exec runs. Forget is declared after the dialog, so it is
    // destroyed first and clears the pointer on any exit, even an exception, before the dialog
    // goes away.
    m_resultDialog = &dialog;
    struct Forget {
        QDialog*& dialog;
        ~Forget() { dialog = nullptr; }
    } forget{m_resultDialog};
    dialog.exec();
}

// ---- handlers

void TWeightForm::StartImageClick()
{
    if (m_controller && m_controller->GetBeepThread())
        m_controller->GetBeepThread()->Play(sound::Click);
    // The handler is swapped before the measurement starts, so a tap on the same picture while it
    // runs stops it.
    m_startImage->setHandler([this] { StopToolButtonClick(); });
    m_startLabel->setText(m_controller ? m_controller->Translate(QStringLiteral("BaseTrainerForm"), QStringLiteral("_Stop"))
                                       : QString());
    // When there is no controller or StartMeasurement returns false, the picture goes straight
    // back to "measure".
    if (!m_controller || !m_controller->StartMeasurement())
        RestoreStartPicture(); // nothing runs that the picture could stop
}

void TWeightForm::StopToolButtonClick()
{
    if (m_controller)
        m_controller->StopMeasurement();
    RestoreStartPicture();
}

void TWeightForm::CloseImageClick()
{
    if (m_controller && m_controller->GetBeepThread())
        m_controller->GetBeepThread()->Play(sound::Click);
    // RunModal returns 2 for a close.
    done(2);
}

void TWeightForm::UpButtonClick()
{
    // Height changes are left to the controller; without one the buttons do nothing.
    if (m_controller)
        m_controller->HeightUp();
}

void TWeightForm::DownButtonClick()
{
    if (m_controller)
        m_controller->HeightDown();
}

void TWeightForm::InchUpButtonClick()
{
    if (m_controller)
        m_controller->InchUp();
}

void TWeightForm::InchDownButtonClick()
{
    if (m_controller)
        m_controller->InchDown();
}

void TWeightForm::showEvent(QShowEvent* event)
{
    // Runs after the base class, and again on every show, so each appearance fades in.
    QDialog::showEvent(event);
    FormShow();
}

void TWeightForm::FormShow()
{
    m_fade->StartFadeIn();
}

void TWeightForm::done(int result)
{
    // The guard makes a call to done made while the fade-out is running skip the fade and go
    // straight to QDialog::done.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TWeightForm::FormClose()
{
    // The dialog only closes once this call returns.
    m_fade->FadeOutAndWait();
}

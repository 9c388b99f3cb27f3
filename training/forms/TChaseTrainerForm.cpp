#include "training/forms/TChaseTrainerForm.h"

#include "port/ChartView.h"
#include "services/BeepThread.h"
#include "services/forms/ShellFonts.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseChart.h"
#include "training/forms/TChaseHelpForm.h"
#include "training/forms/TChaseSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QResizeEvent>

// kelvo-translations: ChaseTrainerForm HeaderPanel TopScoresLabel TimeLabel StartLabel SettingsLabel CloseLabel ResultLabel

namespace {

QLabel* boldPanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setFont(ShellFont(32, true));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

QWidget* shadow(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    return w;
}

class QtChaseWindows final : public ChaseWindowFactory {
public:
    std::unique_ptr<ChaseGameView> CreateGameWindow(CQelBChaseTrainerCtrl& controller, ChaseChart& chart,
                                                    int measurementSeconds) override
    {
        return std::make_unique<TChaseTrainerForm>(nullptr, &controller, chart, measurementSeconds);
    }
    std::unique_ptr<ChaseSettingsView> CreateSettingsWindow(ChaseSettingsTarget& target, int course, int duration,
                                                            int speed, int size) override
    {
        return std::make_unique<TChaseSettingsForm>(nullptr, course, duration, speed, size, &target);
    }
};

} // namespace

ChaseWindowFactory& qtChaseWindows()
{
    static QtChaseWindows factory;
    return factory;
}

TChaseTrainerForm::TChaseTrainerForm(QWidget* owner, CQelBChaseTrainerCtrl* controller, ChaseChart& chart,
                                     int measurementSeconds)
    : TBaseTrainerForm(owner, controller, measurementSeconds, QString::fromLatin1(kWindowName),
                       controller->GetTimers()),
      m_chaseController(controller)
{
    m_chart = new port::ChartView(this, &chart.model());
    m_chart->setObjectName(QStringLiteral("PosturogramChart"));

    // Under the balance cross: the hit percentage with its shadow and title; the clock below it.
    m_resultLabel = new QLabel(QStringLiteral("RESULT"), m_rightPanel);
    m_resultLabel->setObjectName(QStringLiteral("ResultLabel"));
    m_resultLabel->setGeometry(40, 516, 225, 30);
    m_resultLabel->setFont(m_timeLabel->font());
    m_panel2 = shadow(m_rightPanel, "Panel2", QRect(48, 560, 225, 57));
    m_percentPanel = boldPanel(m_rightPanel, "PercentPanel", QRect(40, 552, 225, 57));
    m_timeLabel->setGeometry(40, 632, 225, 30);
    m_panel1->setGeometry(48, 676, 225, 57);
    m_timePanel->setGeometry(40, 668, 225, 57);
    m_timePanel->raise();

    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });

    SetCountdownPlacement(1);
    ShowPercent(ChaseCourse::PercentText(100.0f));
    resize(kLayoutWidth, kLayoutHeight);
    Relayout();
    Translate();
}

TChaseTrainerForm::~TChaseTrainerForm()
{
    m_chaseController = nullptr;
    if (m_chart)
        m_chart->setModel(nullptr);
}

void TChaseTrainerForm::Translate()
{
    TBaseTrainerForm::Translate();
    if (!Controller())
        return;
    // HeaderPanel's caption is the game title, which the controller sets after the window is built.
    if (m_headerPanel->text().isEmpty())
        m_headerPanel->setText(Text(QStringLiteral("HeaderPanel")));
    if (m_resultLabel)
        m_resultLabel->setText(Text(QStringLiteral("ResultLabel")));
}

void TChaseTrainerForm::resizeEvent(QResizeEvent* event)
{
    TBaseTrainerForm::resizeEvent(event);
    Relayout();
}

void TChaseTrainerForm::Relayout()
{
    // The panels keep their sizes; the chart takes what lies between them.
    const int w = width();
    const int h = height();
    const int middle = h - kHeaderHeight - kBottomHeight;
    m_headerPanel->setGeometry(0, 0, w, kHeaderHeight);
    m_helpImage->move(w - m_helpImage->width(), 0);
    m_leftPanel->setGeometry(0, kHeaderHeight, kLeftWidth, middle);
    m_rightPanel->setGeometry(w - kRightWidth, kHeaderHeight, kRightWidth, middle);
    m_bottomPanel->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    if (m_chart)
        m_chart->setGeometry(kLeftWidth, kHeaderHeight, w - kLeftWidth - kRightWidth, middle);
}

void TChaseTrainerForm::ShowPercent(const QString& text)
{
    m_percentPanel->setText(text);
}

void TChaseTrainerForm::ShowClock(const QString& text, const QColor& colour)
{
    QPalette pal = m_timePanel->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_timePanel->setPalette(pal);
    m_timePanel->setText(text);
}

void TChaseTrainerForm::SetStartEnabled(bool enabled)
{
    m_startImage->setEnabled(enabled);
}

void TChaseTrainerForm::HideSettingsPicture()
{
    m_settingsImage->hide();
    m_settingsLabel->hide();
}

void TChaseTrainerForm::HelpBitBtnClick()
{
    if (Controller() && Controller()->GetBeepThread())
        Controller()->GetBeepThread()->Play(sound::Click);
    TrainerDialogs* dialogs = Controller() ? &Controller()->GetDialogs() : nullptr;
    TChaseHelpForm help(this, [dialogs](const QString& window, const QString& key) {
        return dialogs ? dialogs->Text(window, key) : QString();
    });
    help.exec();
}

void TChaseTrainerForm::SettingsImageClick()
{
    if (Controller() && Controller()->GetBeepThread())
        Controller()->GetBeepThread()->Play(sound::Click);
    if (Controller())
        Controller()->ShowSettings();
}

void TChaseTrainerForm::DrawSensors()
{
    if (m_chaseController)
        m_chaseController->DrawSensors();
}

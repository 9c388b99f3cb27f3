/*
 * Provides the Qt windows of the Chase game through a single factory object and builds the game
 * window on top of the common trainer form. The window puts a chart view over the controller's
 * chart model into the playing area, adds a percentage panel, and routes the help and settings
 * pictures to its handlers. Layout is redone after every resize. The controller passed in is
 * dereferenced in the base initialiser, so it must not be null. Calls back from the controller
 * update the percentage, the clock, the start picture and the settings picture.
 */
#include "training/forms/TChaseTrainerForm.h"

#include "port/ChartView.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseChart.h"
#include "training/forms/TChaseHelpForm.h"
#include "training/forms/TChaseSettingsForm.h"
#include "training/forms/TouchImage.h"

#include <QLabel>
#include <QResizeEvent>

// kelvo-translations: ChaseTrainerForm HeaderPanel TopScoresLabel TimeLabel StartLabel SettingsLabel CloseLabel ResultLabel

namespace {


// Both windows are created without an owner; the caller holds them alone through the returned
// pointer.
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
    // A function-local static, built on the first call; every later call returns the same object.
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
    const ScorePanel result = AddScorePanel("ResultLabel", QStringLiteral("RESULT"), "Panel2", "PercentPanel");
    m_resultLabel = result.title;
    m_panel2 = result.shadow;
    m_percentPanel = result.value;

    m_helpImage->setHandler([this] { HelpBitBtnClick(); });
    m_settingsImage->setHandler([this] { SettingsImageClick(); });

    SetCountdownPlacement(1);
    // The panel starts with the text for 100 percent before any game is played.
    ShowPercent(ChaseCourse::PercentText(100.0f));
    Relayout();
    Translate();
}

TChaseTrainerForm::~TChaseTrainerForm()
{
    m_chaseController = nullptr;
    // Detaching the model keeps the view from reaching the chart model while the window is torn
    // down.
    if (m_chart)
        m_chart->setModel(nullptr);
}

void TChaseTrainerForm::Translate()
{
    TBaseTrainerForm::Translate();
    // Without a controller there is no text source, so the result title keeps its design text.
    if (!Controller())
        return;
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
    // The chart takes the playing area between the panels.
    LayoutPanels();
    if (m_chart)
        m_chart->setGeometry(PlayingArea());
}

void TChaseTrainerForm::ShowPercent(const QString& text)
{
    m_percentPanel->setText(text);
}

void TChaseTrainerForm::ShowClock(const QString& text, const QColor& colour)
{
    // Only the clock's text colour changes; the rest of its palette is kept.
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
    PlayClick();
    // The dialogs pointer is captured by value, so the help window's translator returns empty
    // strings when there is no controller.
    TrainerDialogs* dialogs = Controller() ? &Controller()->GetDialogs() : nullptr;
    TChaseHelpForm help(this, [dialogs](const QString& window, const QString& key) {
        return dialogs ? dialogs->Text(window, key) : QString();
    });
    // Runs modally; the help window lives on the stack and is destroyed when exec returns.
    help.exec();
}

void TChaseTrainerForm::SettingsImageClick()
{
    PlayClick();
    if (Controller())
        Controller()->ShowSettings();
}

void TChaseTrainerForm::DrawSensors()
{
    if (m_chaseController)
        m_chaseController->DrawSensors();
}

/*
 * Builds the two modal result dialogs that close a game, on a shared base that draws the frame and
 * manages the fade. ResultDialogBase stacks a black shadow widget and a front panel offset from
 * it, then adds a header label and an OK button to the front panel. Each derived form adds its
 * labels through AddLabel and looks up every caption with Text, using the window's object name as
 * the section. Showing the dialog starts a fade-in, and every close path ends in done(), which
 * waits for the fade-out. TResultForm also ranks the training by walking the data manager's
 * trainings through a generator lambda.
 */
#include "training/forms/ResultWindows.h"

#include "data/CQelBDataManager.h"
#include "data/CQelTraining.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "services/forms/ShellFonts.h"
#include "training/ResultRanking.h"
#include "training/ResultText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

// kelvo-translations: TrainingResultForm HeaderPanel ResultUnitLabel
// kelvo-translations: ResultForm HeaderPanel ResultLabel OutcomeLabel OKButton _Your_Result _Best _Worst _First _Second _Third _Nth _Result _Better_Luck

namespace {

// The front panel sits at 0,0 and the shadow at 8,8, and both are the client size minus 8. For
// TResultForm's 652×442 client this gives a 644×434 front panel, so the shadow shows as an 8-pixel
// strip along the right and bottom edges.
constexpr int kShadow = 8;
constexpr int kHeaderHeight = 83;
constexpr int kResultPixels = 32; // the font of the result line

} // namespace

ResultDialogBase::ResultDialogBase(QWidget* owner, const char* windowName, const char* frontName, QSize client,
                                   Translator translate)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), m_translate(std::move(translate))
{
    setObjectName(QString::fromLatin1(windowName));
    // Two 8-pixel corner strips are covered by neither widget: the top-right and the bottom-left.
    // The translucent background keeps them see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(client);
    setFont(ShellFont(20));

    // The shadow is created before the front panel, and a later sibling stacks above an earlier
    // one, so the shadow stays behind.
    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("Panel1"));
    shadow->setGeometry(kShadow, kShadow, client.width() - kShadow, client.height() - kShadow);
    shadow->setStyleSheet(QStringLiteral("background-color: black;"));
    m_front = new QWidget(this);
    m_front->setObjectName(QString::fromLatin1(frontName));
    m_front->setGeometry(0, 0, client.width() - kShadow, client.height() - kShadow);
    // The "#name" selector limits the fill and the border to the panel itself, so child labels
    // that inherit the sheet do not each get a border.
    m_front->setStyleSheet(QStringLiteral("#%1 { background-color: rgb(190, 220, 255); border: 1px solid #4a6a90; }")
                               .arg(QString::fromLatin1(frontName)));

    const int w = m_front->width();
    m_header = new QLabel(m_front);
    m_header->setObjectName(QStringLiteral("HeaderPanel"));
    m_header->setGeometry(0, 0, w, kHeaderHeight);
    m_header->setFont(ShellFont(56, true));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setStyleSheet(QStringLiteral("background-color: rgb(46, 59, 78); color: white;"));
    m_header->setText(Text("HeaderPanel"));

    m_ok = new QPushButton(QStringLiteral("OK"), m_front);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setFont(ShellFont(24, true));
    // The OK button is centred and sits 16 px above the front panel's bottom. For the 644×434
    // front panel it lands at x = (644−117)/2 = 263 and y = 434−64−16 = 354.
    m_ok->setGeometry((w - 117) / 2, m_front->height() - 64 - 16, 117, 64);
    // accept() goes through the overridden done(), so a click waits for the fade-out before the
    // dialog closes.
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });

    // The dialog creates one fade object and owns it; showEvent and done share it.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::DimmedScreen, this,
                                           CQelSettings::GetInstance().CheckScreenWidth());
}

ResultDialogBase::~ResultDialogBase() = default;

QString ResultDialogBase::Text(const char* key) const
{
    // Without a translator every caption is empty. Keys are looked up in the section named by
    // objectName(), for example "ResultForm".
    return m_translate ? m_translate(objectName(), QString::fromLatin1(key)) : QString();
}

// Labels are made children of the front panel, so they draw above the shadow and inside the
// border. The caller sets their text.
QLabel* ResultDialogBase::AddLabel(const char* name, const QRect& geometry, int pixels, Qt::Alignment alignment)
{
    auto* label = new QLabel(m_front);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(ShellFont(pixels));
    label->setAlignment(alignment);
    return label;
}

void ResultDialogBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_fade->StartFadeIn();
}

void ResultDialogBase::done(int result)
{
    // The flag stops a nested done() from starting a second fade-out while FadeOutAndWait is still
    // running. It is cleared afterwards, so a later close fades again.
    if (!m_closing) {
        m_closing = true;
        m_fade->FadeOutAndWait();
        m_closing = false;
    }
    QDialog::done(result);
}

TTrainingResultForm::TTrainingResultForm(QWidget* owner, Translator translate)
    : ResultDialogBase(owner, "TrainingResultForm", "BackPanel", QSize(kClientWidth, kClientHeight), std::move(translate))
{
    // "Result: 4": the caption ends where the colon begins, and the number follows after one space.
    const int w = Front()->width();
    // The front panel is 568 wide (576−8), so the middle is 284. The unit caption is right-aligned
    // to end at 284, the colon starts there, and the number starts one space after the colon.
    const int middle = w / 2;
    const QFontMetrics metrics(ShellFont(kResultPixels));
    const int colonWidth = metrics.horizontalAdvance(QLatin1Char(':'));
    const int numberLeft = middle + colonWidth + metrics.horizontalAdvance(QLatin1Char(' '));
    m_unit = AddLabel("ResultUnitLabel", QRect(16, kHeaderHeight + 40, middle - 16, 50), kResultPixels,
                      Qt::AlignRight | Qt::AlignVCenter);
    m_unit->setText(Text("ResultUnitLabel"));
    QLabel* colon = AddLabel("Label1", QRect(middle, kHeaderHeight + 40, colonWidth, 50), kResultPixels,
                             Qt::AlignLeft | Qt::AlignVCenter);
    colon->setText(QStringLiteral(":"));
    // The width stops 16 px short of the right edge, matching the 16 px left margin of the unit
    // label.
    m_result = AddLabel("ResultLabel", QRect(numberLeft, kHeaderHeight + 40, w - 16 - numberLeft, 50), kResultPixels,
                        Qt::AlignLeft | Qt::AlignVCenter);
    m_result->setText(QStringLiteral("0"));
    // The window is placed on the desktop only after all of its children exist.
    port::placeOnDesktop(*this);
}

void TTrainingResultForm::SetResultText(const QString& text)
{
    m_result->setText(text);
}

TResultForm::TResultForm(QWidget* owner, CQelBDataManager* dataManager, CQelTraining* training, bool lowerIsBetter,
                         Translator translate)
    : ResultDialogBase(owner, "ResultForm", "FrontPanel", QSize(kClientWidth, kClientHeight), std::move(translate)),
      m_dataManager(dataManager),
      m_training(training),
      m_lowerIsBetter(lowerIsBetter)
{
    port::placeOnDesktop(*this);
    // "Result: 18": the caption (with its colon) ends in the middle, the number follows after one space.
    const int w = Front()->width();
    const int middle = w / 2;
    // Here the translated caption carries its own colon, so the number starts one space after the
    // middle (322 on the 644-wide front panel).
    const int numberLeft = middle + QFontMetrics(ShellFont(kResultPixels)).horizontalAdvance(QLatin1Char(' '));
    m_resultLabel = AddLabel("ResultLabel", QRect(16, kHeaderHeight + 30, middle - 16, 50), kResultPixels,
                             Qt::AlignRight | Qt::AlignVCenter);
    m_resultLabel->setText(Text("ResultLabel"));
    m_trainingResult = AddLabel("TrainingResultLabel", QRect(numberLeft, kHeaderHeight + 30, w - 16 - numberLeft, 50),
                                kResultPixels, Qt::AlignLeft | Qt::AlignVCenter);
    // The outcome box is centred: (644−619)/2 = 12. It is 140 px tall with word wrap, so a long
    // ranking text can run over several lines.
    m_outcome = AddLabel("OutcomeLabel", QRect((w - 619) / 2, kHeaderHeight + 100, 619, 140), 32, Qt::AlignCenter);
    m_outcome->setWordWrap(true);
    m_outcome->setText(Text("OutcomeLabel"));
    // An empty translation falls back to "OK", so the button never shows a blank caption.
    OkButton()->setText(Text("OKButton").isEmpty() ? QStringLiteral("OK") : Text("OKButton"));

    // A null training shows 0. Otherwise the result is rounded toward zero.
    SetResultText(ResultText(m_training ? m_training->GetResult() : 0.0, ResultRounding::TowardZero, false));
    // Ranking needs both the data manager and the training. Without either, the outcome box is
    // hidden instead of showing its untranslated placeholder.
    if (m_dataManager && m_training)
        RankResult();
    else
        m_outcome->hide();
}

void TResultForm::SetResultText(const QString& text)
{
    m_trainingResult->setText(text);
}

void TResultForm::RankResult()
{
    const CQelPerson* person = m_training->GetPerson();
    bool first = true;
    // The generator returns GetFirstTraining on its first call and GetNextTraining on every later
    // call, so the data manager's own cursor walks the person's trainings. The `first` flag is
    // captured by reference and lives only for this one RankResult call.
    const ResultRank rank = ::RankResult(
        *m_training,
        [&]() -> const CQelTraining* {
            if (first) {
                first = false;
                return m_dataManager->GetFirstTraining(person);
            }
            return m_dataManager->GetNextTraining();
        },
        m_lowerIsBetter);
    const RankOutcome outcome = RankOutcomeText(rank, [this](const char* key) { return Text(key); });
    // A worst-ever result also replaces the header caption, not just the outcome text.
    if (outcome.worst)
        Header()->setText(Text("_Better_Luck"));
    m_outcome->setText(outcome.text);
}

// The two result windows offscreen: captions from the language file, the result numbers as each window
// writes them, the outcome hidden without a database, and pictures for people to look at
// (<build>/screenshots/result-*.png).
#include "data/CQelBDataManager.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"
#include "services/TextCtrl.h"
#include "tests/support/DataTestDatabase.h"
#include "training/ResultRanking.h"
#include "training/forms/ResultWindows.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Forms take this as their text lookup; a key that makes GetText throw comes back as an empty
// QString, so a missing caption shows up as an empty label instead of aborting the test.
QString translate(const QString& window, const QString& key)
{
    try {
        return TextCtrl::GetInstance().GetText(window, key);
    } catch (const std::exception&) {
        return QString();
    }
}

// Each test calls this first, so every caption compared below comes from the English language file
// in the source tree.
void loadEnglish()
{
    TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
}

// Writes a PNG under the build folder. processEvents runs after show so the layout is applied
// before grab; a failed save marks the test failed but lets it go on.
void save(QWidget& window, const char* name)
{
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().toImage().save(folder + QLatin1Char('/') + QString::fromLatin1(name)));
}

// Every label's text fits the label.
void expectTextsFit(QWidget& window)
{
    // Empty labels are skipped, and so are word-wrapped ones, because they break lines instead of
    // overflowing. Labels hidden within the window are skipped too. The object name in the message
    // tells which label overflowed.
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->text().isEmpty() || l->wordWrap() || !l->isVisibleTo(&window))
            continue;
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << l->objectName().toStdString();
    }
}

TEST(ResultWindows, FreeGameResultShowsTheRoundedNumber)
{
    loadEnglish();
    // The form is built with no parent and the test's translate as its text lookup.
    TTrainingResultForm form(nullptr, translate);
    form.SetResultText(QStringLiteral("88"));
    EXPECT_EQ(form.ResultLabel()->text(), QStringLiteral("88"));
    EXPECT_EQ(form.Header()->text(), translate(QStringLiteral("TrainingResultForm"), QStringLiteral("HeaderPanel")));
    EXPECT_FALSE(form.ResultUnitLabel()->text().isEmpty());
    // The form must keep exactly its fixed client size, so the fit checks below run against that
    // size.
    EXPECT_EQ(form.size(), QSize(TTrainingResultForm::kClientWidth, TTrainingResultForm::kClientHeight));
    expectTextsFit(form);
    save(form, "result-free.png");
    // Clicking OK must end the dialog as Accepted.
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ResultWindows, CardResultWithoutADatabaseTruncatesAndHidesTheOutcome)
{
    loadEnglish();
    CQelTraining t;
    // 87.9 must show as "87" and not "88", so the card window cuts the fraction off instead of
    // rounding.
    t.SetResult(87.9);
    t.SetType(QStringLiteral("Tennis"));
    // The null second argument means no data manager, which is the case where the outcome label
    // must stay hidden.
    TResultForm form(nullptr, nullptr, &t, false, translate);
    EXPECT_EQ(form.TrainingResultLabel()->text(), QStringLiteral("87"));
    EXPECT_TRUE(form.OutcomeLabel()->isHidden());
    expectTextsFit(form);
}

// The English words of the ranks, from the language file.
TEST(ResultWindows, RanksReadAsEnglishOrdinals)
{
    loadEnglish();
    const auto text = [](const char* key) { return translate(QStringLiteral("ResultForm"), QString::fromLatin1(key)); };
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22 and 23 take "st", "nd"
    // and "rd"; both groups are here to pin that rule.
    const std::pair<int, const char*> cases[] = {{2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
                                                 {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}};
    for (const auto& [place, words] : cases) {
        SCOPED_TRACE(place);
        // Each place is passed with one less as ResultRank's second value.
        EXPECT_EQ(RankOutcomeText(ResultRank{place, place - 1}, text).text.toStdString(),
                  std::string("This is your ") + words + " best result.");
    }
}

// Where a label's text is drawn, left to right, in the coordinates of `window` (a plain label has no
// margin or indent: the text sits at the side it is aligned to).
std::pair<int, int> textSpan(const QLabel& label, const QWidget& window)
{
    const int width = QFontMetrics(label.font()).horizontalAdvance(label.text());
    const QPoint origin = label.mapTo(&window, QPoint(0, 0));
    // For a right-aligned label the text ends at the label's right edge. For example, a label at
    // x=100 that is 80 wide with text 30 wide spans 150 to 180; left-aligned it would span 100 to
    // 130.
    const int left = label.alignment() & Qt::AlignRight ? origin.x() + label.width() - width : origin.x();
    return {left, left + width};
}

TEST(ResultWindows, BothReadResultColonOneSpaceThenTheNumber)
{
    // "Result: N" in both windows: the caption and its colon touch, the number follows after one space.
    loadEnglish();
    CQelTraining t;
    t.SetResult(18);
    TTrainingResultForm free(nullptr, translate);
    free.SetResultText(QStringLiteral("4"));
    TResultForm card(nullptr, nullptr, &t, false, translate);
    card.SetResultText(QStringLiteral("01:14"));
    struct Row {
        const char* window;
        QWidget* form;
        std::vector<const char*> caption; // the labels of "Result:", left to right
        const char* number;
    };
    // The free window spells "Result:" over two labels, while the card window uses one.
    const Row rows[] = {{"TrainingResultForm", &free, {"ResultUnitLabel", "Label1"}, "ResultLabel"},
                        {"ResultForm", &card, {"ResultLabel"}, "TrainingResultLabel"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window);
        QString caption;
        // -1 marks that no caption label has been placed yet, so the first label is not checked
        // for touching anything.
        int end = -1;
        for (const char* name : row.caption) {
            const auto* label = row.form->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            const auto [left, right] = textSpan(*label, *row.form);
            if (end >= 0)
                EXPECT_NEAR(left, end, 1) << name << " does not follow the caption at once";
            caption += label->text();
            end = right;
        }
        EXPECT_EQ(caption, QStringLiteral("Result:"));
        const auto* number = row.form->findChild<QLabel*>(QString::fromLatin1(row.number));
        ASSERT_NE(number, nullptr);
        const int space = QFontMetrics(number->font()).horizontalAdvance(QLatin1Char(' '));
        // The gap between the caption's end and the number's start must equal one space in the
        // number's font, within one pixel.
        EXPECT_NEAR(textSpan(*number, *row.form).first - end, space, 1);
        expectTextsFit(*row.form);
    }
    save(card, "result-card-time.png");
}

TEST(ResultWindows, APercentageWithItsDecimalFitsBothWindows)
{
    // Chase words its result as its panel does: the longest such text is "100.0%".
    loadEnglish();
    CQelTraining t;
    t.SetResult(100.0);
    // The longest, a typical and the shortest percentage text are all checked in both windows.
    for (const char* text : {"100.0%", "27.6%", "0.0%"}) {
        SCOPED_TRACE(text);
        TTrainingResultForm free(nullptr, translate);
        free.SetResultText(QString::fromLatin1(text));
        EXPECT_EQ(free.ResultLabel()->text(), QString::fromLatin1(text));
        expectTextsFit(free);
        // A new card form is built for each text; its training result stays at 100 throughout.
        TResultForm card(nullptr, nullptr, &t, false, translate);
        card.SetResultText(QString::fromLatin1(text));
        EXPECT_EQ(card.TrainingResultLabel()->text(), QString::fromLatin1(text));
        expectTextsFit(card);
        // Pictures are saved only for the typical value, so each file is written once.
        if (std::string(text) == "27.6%") {
            save(free, "result-free-percent.png");
            save(card, "result-card-percent.png");
        }
    }
}

// The data-file fixture supplies path(), key() and sibling() for a test database. The tests below
// are parameterised through it.
class CardResultOnAFile : public testsupport::DataFileTest {};

TEST_P(CardResultOnAFile, RanksAmongThePersonsCachedTrainings)
{
    loadEnglish();
    {
        // A first start creates the tables; the trainings of person 12 are then cached at the second.
        CQelBDataManager first(testsupport::openTestDatabase(path(), key()));
    }
    // Person 12 gets three Tennis trainings scored 50, 60 and 70.
    ASSERT_EQ(sibling().exec("INSERT INTO Groups (ID, Name) VALUES (1, 'G');"
                             "INSERT INTO Persons (ID, LastName, FirstName, GroupID) VALUES (12, 'Brown', 'Bob', 1);"
                             "INSERT INTO BalanceTrainings (ID, PersonID, TrainingName, Result, Type) VALUES"
                             " (1, 12, 'a', 50, 'Tennis'), (2, 12, 'b', 60, 'Tennis'), (3, 12, 'c', 70, 'Tennis')"),
              "");
    // Opening the file again loads the rows just inserted into the manager's cache.
    CQelBDataManager manager(testsupport::openTestDatabase(path(), key()));
    CQelPerson* person = nullptr;
    // The person object is taken from the manager's own cache, so the finished training below is
    // tied to the cached entry.
    for (const auto& [who, list] : manager.GetTrainings())
        if (who && who->GetID() == 12)
            person = const_cast<CQelPerson*>(who);
    ASSERT_NE(person, nullptr);

    CQelTraining finished;
    finished.SetPerson(person);
    finished.SetType(QStringLiteral("Tennis"));
    // 40 is below 50, 60 and 70, so this result must be reported as the worst.
    finished.SetResult(40);
    TResultForm worst(nullptr, &manager, &finished, false, translate);
    EXPECT_TRUE(worst.OutcomeLabel()->isVisibleTo(&worst));
    EXPECT_EQ(worst.Header()->text(), translate(QStringLiteral("ResultForm"), QStringLiteral("_Better_Luck")));
    EXPECT_TRUE(worst.OutcomeLabel()->text().contains(translate(QStringLiteral("ResultForm"), QStringLiteral("_Worst"))));
    save(worst, "result-card-worst.png");

    // 65 falls between 60 and 70, so among 70, 65, 60 and 50 it ranks second. A new form is built
    // because each form reads the training when it is constructed.
    finished.SetResult(65);
    TResultForm second(nullptr, &manager, &finished, false, translate);
    EXPECT_TRUE(second.OutcomeLabel()->text().contains(QStringLiteral("2")));
    save(second, "result-card-second.png");
}

// This macro is where the parameters for the TEST_P above come from.
KELVO_DATA_FILE_TESTS(CardResultOnAFile);

} // namespace

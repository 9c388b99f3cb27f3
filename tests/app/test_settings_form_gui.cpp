// The settings window: every control in its place and readable at the design size, the view interface
// its controller uses, the zero-measurement launcher, and the database search run off the GUI thread.
#include "app/forms/TSettingsForm.h"

#include "services/CQelBSettingsCtrl.h"
#include "services/TextCtrl.h"
#include "tests/support/LabelFit.h"
#include "tests/support/LanguageFiles.h"
#include "tests/support/RecordingMessageSink.h"
#include "training/forms/TouchImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // TextCtrl is a process-wide singleton, so the English texts are loaded again before every
        // test in case an earlier test left another file loaded.
        TextCtrl::GetInstance().LoadBytes(testsupport::englishLanguageFile());
        QDir(dir_.path()).mkpath("Logos");
        // Two solid pictures, red for Clinic.png and green for Alpha.png, so the logo test can
        // tell which one is shown by sampling one pixel.
        QImage logo(120, 60, QImage::Format_RGB32);
        logo.fill(QColor(200, 40, 40));
        ASSERT_TRUE(logo.save(dir_.filePath("Logos/Clinic.png")));
        logo.fill(QColor(40, 160, 40));
        ASSERT_TRUE(logo.save(dir_.filePath("Logos/Alpha.png")));
        // A folder whose name ends in .png. The logo list is expected to hold only the two real
        // files, so this checks that folders are left out.
        QDir(dir_.path()).mkpath("Logos/Folder.png");
        CQelSettingsCtrl::Options o;
        o.folder = dir_.path();
        o.messages = &messages_;
        ctrl_ = std::make_unique<CQelBSettingsCtrl>("Settings.ini", o, &record_); // reads the defaults
        // Set after the controller exists and before any form is built, because the form reads the
        // chosen logo from the record the controller points at.
        record_.SetLogo("Clinic.png");
        ctrl_->SetLogoFolder(dir_.filePath("Logos"));
    }

    // A mounted share \\fileserver\QelShare with database files at these places below it.
    void mountShare(const QStringList& files)
    {
        // Each listed file is created empty below a local folder. Then one mount-table line in the
        // mountinfo layout maps that folder to the cifs source //fileserver/QelShare, so the
        // search reports the files under that share's UNC name.
        const QString share = dir_.filePath("mnt/qel");
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(share + "/" + file).path());
            QFile(share + "/" + file).open(QIODevice::WriteOnly);
        }
        const QByteArray info = "36 25 0:50 / " + share.toUtf8() + " rw - cifs //fileserver/QelShare rw\n";
        // The search reads the mount table through the injected function, not the machine's own
        // table, so the result does not depend on real mounts.
        ctrl_->SetDatabaseSearch(DatabaseSearch({[info] { return info; }, nullptr}, {}));
    }

    QTemporaryDir dir_;
    CQelSettings record_;
    testsupport::RecordingMessageSink messages_;
    std::unique_ptr<CQelBSettingsCtrl> ctrl_;
};

TEST_F(SettingsFormTest, EveryControlIsWholeAndReadableAtTheDesignSize)
{
    TSettingsForm form(nullptr, nullptr, *ctrl_);
    form.SetLanguages({"Deutsch.xml", "English.xml"}, "English.xml");
    // The fields in order are language, logo, sounds, metric, card reader, database connection,
    // database path and database index, as the round-trip test reads them back.
    form.SetChoices({"English.xml", "Clinic.png", true, true, true, true, "", -1});
    form.SetDatabaseFiles({"\\\\fileserver\\QelShare\\QelDB30\\qel.s3db"}, 0);
    form.resize(1280, 1024);
    form.show();
    // Lets the layout and show events run, so that geometry and visibility are final before they
    // are measured.
    QApplication::processEvents();

    const char* controls[] = {"HeaderPanel", "Label1", "LogoComboBox", "LogoImage", "SoundsCheckBox", "UnitsLabel",
                              "SIRadioButton", "USRadioButton", "SmartCardReaderLabel", "OnRadioButton", "OffRadioButton",
                              "ZeroSpeedButton", "LanguageLabel", "LanguageComboBox", "DatabaseLocationLabel", "DBComboBox",
                              "DBSpeedButton", "BottomPanel", "StartImage", "StartLabel", "CloseImage", "CloseLabel"};
    const QRect window(0, 0, 1280, 1024);
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // The control's rectangle in form coordinates, so controls nested in panels are measured
        // against the window and not against their parent.
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // Picture labels and the logo image carry no text, so only text labels must be non-empty.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull() && label != form.LogoImage())
            EXPECT_FALSE(label->text().isEmpty());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_FALSE(button->text().isEmpty());
            // The caption and the indicator of a check or radio box fit the control.
            const int indicator = qobject_cast<QPushButton*>(w) ? 16 : 40;
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + indicator, button->width());
        }
    }
    // clippedLabels lists every label whose text does not fit. An empty list means no label is cut
    // off.
    EXPECT_EQ(testsupport::clippedLabels(form), QStringList());
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "Logo:");
    EXPECT_EQ(form.HeaderPanel()->text(), "Settings");

    // The grabbed picture is saved in the build folder so the layout can be looked at after a run.
    const QString png = QStringLiteral(KELVO_BINARY_DIR "/tests/settings_form.png");
    ASSERT_TRUE(form.grab().save(png));
}

// The left column's controls stand at one left edge, the database tick box (its box drawn at its left
// edge) too.
TEST_F(SettingsFormTest, TheDatabaseTickBoxStandsInItsColumn)
{
    TSettingsForm form(nullptr, nullptr, *ctrl_);
    form.show();
    QApplication::processEvents();
    auto left = [&](const char* name) {
        const auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
        return w ? w->mapTo(&form, QPoint(0, 0)).x() : -1;
    };
    // UnitsLabel gives the reference left edge, and each listed control must start at exactly the
    // same x.
    const int column = left("UnitsLabel");
    for (const char* name : {"ZeroSpeedButton", "DBComboBox", "DatabaseLocationLabel"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(left(name), column);
    }
    auto* box = form.findChild<QCheckBox*>(QStringLiteral("DatabaseLocationLabel"));
    ASSERT_NE(box, nullptr);
    QStyleOptionButton option;
    option.initFrom(box);
    // The style puts the indicator rectangle at x 0 inside the check box, so the drawn box itself
    // lines up with the column and not just the widget.
    EXPECT_EQ(box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).left(), 0);
}

TEST_F(SettingsFormTest, LogosAreListedByNameAndTheChosenOneIsShown)
{
    TSettingsForm form(nullptr, nullptr, *ctrl_);
    QStringList items;
    for (int i = 0; i < form.LogoComboBox()->count(); ++i)
        items << form.LogoComboBox()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Alpha.png", "Clinic.png"}));
    // Clinic.png is current because SetUp stored it in the record. The list is sorted: Alpha.png
    // comes first although Clinic.png was saved first.
    EXPECT_EQ(form.LogoComboBox()->currentText(), "Clinic.png");
    const QImage shown = form.LogoImage()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The centre pixel is red, the colour SetUp gave Clinic.png.
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 40, 40));
    // Choosing index 0 (Alpha.png) must swap the shown picture to the green one at once, with no
    // further call.
    form.LogoComboBox()->setCurrentIndex(0);
    EXPECT_EQ(QColor(form.LogoImage()->pixmap().toImage().pixel(10, 10)), QColor(40, 160, 40));
}

TEST_F(SettingsFormTest, ChoicesComeBackAsTheOperatorLeftThem)
{
    TSettingsForm form(nullptr, nullptr, *ctrl_);
    // A language that is not in the list leaves nothing selected instead of falling back to some
    // entry.
    form.SetLanguages({"Deutsch.xml", "English.xml"}, "Missing.xml");
    EXPECT_EQ(form.LanguageComboBox()->currentIndex(), -1);
    const struct {
        SettingsChoices in;
    } cases[] = {
        {{"", "Alpha.png", true, true, true, true, "\\\\a\\b\\x.s3db", 0}},
        {{"", "Clinic.png", false, false, false, false, "", -1}},
    };
    for (const auto& c : cases) {
        form.SetChoices(c.in);
        // An empty path gives an empty list, so index -1 then matches an empty combo box.
        form.SetDatabaseFiles(c.in.databasePath.isEmpty() ? QStringList() : QStringList{c.in.databasePath}, c.in.databaseIndex);
        const SettingsChoices out = form.Choices();
        // Language comes back empty because no language item is selected. It follows the combo
        // box, as the end of the test shows.
        EXPECT_EQ(out.language, "");
        EXPECT_EQ(out.logo, c.in.logo);
        EXPECT_EQ(out.sounds, c.in.sounds);
        EXPECT_EQ(out.metric, c.in.metric);
        EXPECT_EQ(out.cardReader, c.in.cardReader);
        EXPECT_EQ(out.databaseConnection, c.in.databaseConnection);
        EXPECT_EQ(out.databasePath, c.in.databasePath);
        EXPECT_EQ(out.databaseIndex, c.in.databaseIndex);
        // The database controls follow the check box.
        EXPECT_EQ(form.DBComboBox()->isEnabled(), c.in.databaseConnection);
        EXPECT_EQ(form.DBSpeedButton()->isEnabled(), c.in.databaseConnection);
    }
    form.LanguageComboBox()->setCurrentIndex(1);
    EXPECT_EQ(form.Choices().language, "English.xml");
    form.DatabaseLocationLabel()->setChecked(true);
    EXPECT_TRUE(form.DBComboBox()->isEnabled());
}

TEST_F(SettingsFormTest, PicturesCloseTheWindowWithTheirResult)
{
    // 1 is the start picture's result and 2 the close picture's.
    for (const int expected : {1, 2}) {
        TSettingsForm form(nullptr, nullptr, *ctrl_);
        // ShowModal blocks in its own event loop. The touch is therefore queued with a zero timer,
        // so it runs inside that loop and closes the window with its result.
        QTimer::singleShot(0, &form, [&] { (expected == 1 ? form.StartImage() : form.CloseImage())->touch(); });
        EXPECT_EQ(form.ShowModal(), expected);
    }
}

TEST_F(SettingsFormTest, ZeroButtonStartsTheInjectedMeasurementWithTheWindowAsOwner)
{
    QWidget* owner = nullptr;
    int starts = 0;
    // The injected launcher only records which widget it was called with and how often.
    TSettingsForm form(nullptr, nullptr, *ctrl_, [&](QWidget* w) {
        owner = w;
        ++starts;
    });
    form.ZeroSpeedButton()->click();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(owner, &form);
    TSettingsForm without(nullptr, nullptr, *ctrl_);
    // A form built without a launcher must ignore the click rather than call an empty function.
    EXPECT_NO_THROW(without.ZeroSpeedButton()->click());
}

TEST_F(SettingsFormTest, SearchRunsOffTheWindowAndFillsTheListWithNothingSelected)
{
    // Two files, one of them in a subfolder, so the result shows that the search goes below the
    // share's top level.
    mountShare({"QelDB30/qel.s3db", "other.s3db"});

    TSettingsForm form(nullptr, nullptr, *ctrl_);
    form.SetChoices({"", "", false, true, true, true, "", -1});
    // A stale entry that the search result must replace.
    form.SetDatabaseFiles({"stale"}, 0);
    form.DBSpeedButton()->click();
    // The click returns while the search is still running, which shows the search runs off the GUI
    // thread. The button stays disabled until the search ends.
    EXPECT_TRUE(form.IsSearching());
    EXPECT_FALSE(form.DBSpeedButton()->isEnabled());
    QElapsedTimer waited;
    waited.start();
    // Polls the event loop for at most 20 seconds so the finished search can post its result back.
    // A hang then ends as a failed assertion, not a stuck test.
    while (form.IsSearching() && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(form.IsSearching());
    QStringList items;
    for (int i = 0; i < form.DBComboBox()->count(); ++i)
        items << form.DBComboBox()->itemText(i);
    // Paths come back in UNC form with backslashes, built from the share name in the mount line.
    EXPECT_EQ(items, (QStringList{"\\\\fileserver\\QelShare\\other.s3db", "\\\\fileserver\\QelShare\\QelDB30\\qel.s3db"}));
    // Nothing is preselected after a search, so the operator must pick an entry.
    EXPECT_EQ(form.DBComboBox()->currentIndex(), -1);
    EXPECT_TRUE(form.DBSpeedButton()->isEnabled());
    // The busy cursor set for the search must be removed again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SettingsFormTest, ClosingDuringASearchRestoresTheCursorAndDropsTheResult)
{
    mountShare({"qel.s3db"});
    {
        TSettingsForm form(nullptr, nullptr, *ctrl_);
        form.SetChoices({"", "", false, true, true, true, "", -1});
        form.SetDatabaseFiles({"kept"}, 0);
        form.DBSpeedButton()->click();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        // Touching the close picture during the search must end the waiting state at once: the
        // cursor is restored and IsSearching is false.
        form.CloseImage()->touch();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(form.IsSearching());
        QElapsedTimer waited;
        waited.start();
        // Gives the abandoned search 300 ms to finish and post its result, which must not reach
        // the list.
        while (waited.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(form.DBComboBox()->count(), 1);
        EXPECT_EQ(form.DBComboBox()->itemText(0), "kept");
    }
    // A late answer after the window is gone is dropped as well.
    QApplication::processEvents();
}

} // namespace

// The four games' settings windows, offscreen with the English texts: every text a person reads there (group titles, choices,
// labels, buttons, the duration field) is written in the program's font, at least at the window's text size,
// not in the toolkit's small default; and the four look alike: one indicator size for every radio button and
// tick box, one OK button, one number field. Each window is saved for people to look at
// (build/screenshots/settings-<game>.png).
#include "tests/support/PictureRig.h"

#include "services/forms/ShellFonts.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

namespace {

struct SettingsCase {
    const char* game;
    // Builds the game's controller and answers its settings window.
    std::function<QWidget*(TrainerEnvironment&, std::shared_ptr<void>&)> build;
    // The number the window shows in a field, and the widest number it shows there; none in some windows.
    const char* numberField = nullptr;
    const char* widestNumber = nullptr;
};

template <class Ctrl, class... Args>
QWidget* settingsOf(std::shared_ptr<void>& keep, TrainerEnvironment& env, Args... args)
{
    auto ctrl = std::make_shared<Ctrl>(nullptr, nullptr, nullptr, nullptr, args..., env);
    keep = ctrl;
    return dynamic_cast<QWidget*>(ctrl->SettingsWindow());
}

const SettingsCase kCases[] = {
    {"Chase", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBChaseTrainerCtrl>(keep, env, 0, 0); }},
    {"Maze", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBMazeTrainerCtrl>(keep, env, 0); }},
    {"Tennis", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBTennisTrainerCtrl>(keep, env, 0, 0); },
     "FactorLabel", "20"},
    {"Static Pattern", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBStaticTrainerCtrl>(keep, env, 0); },
     "ValueLabel", "600"},
};

bool readByAPerson(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QGroupBox*>(w);
}

// The indicator of a radio button or tick box as drawn: the first run of columns from the left with a
// pixel unlike the button's background, and the rows those columns are drawn in.
QSize drawnIndicator(QAbstractButton* button)
{
    const QImage picture = button->grab().toImage();
    const QRgb background = picture.pixel(picture.width() - 1, 0);
    auto inked = [&](int x, int y) {
        const QRgb p = picture.pixel(x, y);
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                   std::abs(qBlue(p) - qBlue(background)) > 48;
    };
    int left = -1, right = -1, top = picture.height(), bottom = -1;
    for (int x = 0; x < picture.width() && right < 0; ++x) {
        bool column = false;
        for (int y = 0; y < picture.height(); ++y)
            if (inked(x, y)) {
                column = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (column && left < 0)
            left = x;
        else if (!column && left >= 0)
            right = x;
    }
    return left < 0 || right < 0 ? QSize() : QSize(right - left, bottom - top + 1);
}

// What a person sees of a font.
std::string shown(const QFont& font)
{
    const QFontInfo info(font);
    return info.family().toStdString() + " " + std::to_string(info.pixelSize()) + "px" + (info.bold() ? " bold" : "");
}

} // namespace

TEST(SettingsWindows, EveryTextIsInTheProgramsFontAtTheWindowsSize)
{
    const QFontInfo program(ShellFont(20));
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.game);
        PictureRig rig; // the English texts
        std::shared_ptr<void> keep;
        QWidget* window = c.build(rig.env, keep);
        ASSERT_NE(window, nullptr);
        window->show();
        QApplication::processEvents();
        int controls = 0;
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (!readByAPerson(w) || !w->isVisibleTo(window))
                continue;
            ++controls;
            SCOPED_TRACE(w->objectName().toStdString());
            const QFontInfo shown(w->font());
            EXPECT_EQ(shown.family(), program.family());
            EXPECT_GE(shown.pixelSize(), program.pixelSize());
        }
        EXPECT_GE(controls, 4);
        const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        window->grab().save(folder + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(c.game).remove(QLatin1Char(' ')).toLower()));
        window->hide();
    }
}

// The four windows side by side: every radio button and tick box with an indicator of one size, large enough
// for a finger; the OK buttons drawn alike, pixel for pixel; the numbers shown in fields of one height and
// font, wide enough for the widest number.
TEST(SettingsWindows, LookAlike)
{
    struct Seen {
        std::string window;
        QSize indicator;
        std::string okFont;
        QImage ok;
        std::string numberFont;
        int numberHeight = 0;
    };
    std::vector<Seen> seen;
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.game);
        PictureRig rig;
        std::shared_ptr<void> keep;
        QWidget* window = c.build(rig.env, keep);
        ASSERT_NE(window, nullptr);
        window->show();
        QApplication::processEvents();
        Seen s;
        s.window = c.game;
        int indicators = 0;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QRadioButton*>(b) && !qobject_cast<QCheckBox*>(b))
                continue;
            SCOPED_TRACE(b->objectName().toStdString());
            const QSize indicator = drawnIndicator(b);
            if (indicators++ == 0)
                s.indicator = indicator;
            EXPECT_EQ(indicator, s.indicator); // radio buttons and tick boxes alike
        }
        EXPECT_GE(indicators, 2);
        EXPECT_GE(s.indicator.width(), 22);
        EXPECT_GE(s.indicator.height(), 22);

        auto* ok = window->findChild<QPushButton*>(QStringLiteral("OKButton"));
        ASSERT_NE(ok, nullptr);
        s.okFont = shown(ok->font());
        s.ok = ok->grab().toImage();

        if (c.numberField) {
            auto* number = window->findChild<QLabel*>(QString::fromLatin1(c.numberField));
            ASSERT_NE(number, nullptr);
            s.numberFont = shown(number->font());
            s.numberHeight = number->height();
            EXPECT_LE(number->fontMetrics().horizontalAdvance(QString::fromLatin1(c.widestNumber)),
                      number->contentsRect().width());
        }
        window->hide();
        seen.push_back(s);
    }

    const Seen* firstNumber = nullptr;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.window + " beside " + seen.front().window);
        EXPECT_EQ(s.indicator, seen.front().indicator);
        EXPECT_EQ(s.okFont, seen.front().okFont);
        EXPECT_TRUE(s.ok == seen.front().ok) << "the OK buttons are drawn differently";
        if (s.numberFont.empty())
            continue;
        if (!firstNumber)
            firstNumber = &s;
        SCOPED_TRACE("number field beside " + firstNumber->window);
        EXPECT_EQ(s.numberFont, firstNumber->numberFont);
        EXPECT_EQ(s.numberHeight, firstNumber->numberHeight);
    }
    EXPECT_EQ(seen.front().okFont, shown(ShellFont(20)));
}

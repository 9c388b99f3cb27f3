// The four games' settings windows, offscreen with the English texts: every text a person reads there (group titles, choices,
// labels, buttons, the duration field) is written in the program's font, at least at the window's text size,
// not in the toolkit's small default. Each window is saved for people to look at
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
#include <QDir>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

struct SettingsCase {
    const char* game;
    // Builds the game's controller and answers its settings window.
    std::function<QWidget*(TrainerEnvironment&, std::shared_ptr<void>&)> build;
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
    {"Tennis", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBTennisTrainerCtrl>(keep, env, 0, 0); }},
    {"Static Pattern", [](TrainerEnvironment& env, std::shared_ptr<void>& keep) { return settingsOf<CQelBStaticTrainerCtrl>(keep, env, 0); }},
};

bool readByAPerson(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QGroupBox*>(w);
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

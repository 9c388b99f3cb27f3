// Every window and key that the code asks for exists in resources/Languages/English.xml.
//
// The test collects, from every .cpp/.h under platform/, services/, card/, data/, training/ and app/:
//   1. calls with two string literals: GetText("MainMenuForm", "HeadLabel") (also with QStringLiteral(...));
//   2. key lists for lookups with computed names, one comment line per window (repeat lines as needed):
//        // kelvo-translations: MainMenuForm HeadLabel ChaseButton MazeButton _NoExercisesError
// Add such a line beside any GetText call whose window or key is not a literal. A (window, key) is present
// when the window's block (the first "Name" in double quotes up to "</Control>") holds "<Key>" followed
// later by "</Key>" -- the same search the translation store makes.
#include "services/TextCtrl.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using Wanted = std::map<std::pair<QString, QString>, QString>; // (window, key) -> first place asked

const QRegularExpression& callPattern()
{
    static const QString lit = QStringLiteral(R"re((?:QStringLiteral\(|QString\(|QLatin1String\(|QString::fromLatin1\()?\s*"([^"\\]*)"\s*\)?)re");
    static const QRegularExpression re(QStringLiteral(R"(GetText\s*\(\s*)") + lit + QStringLiteral(R"(\s*,\s*)") + lit + QStringLiteral(R"(\s*\))"));
    return re;
}

const QRegularExpression& listPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(kelvo-translations:\s*(\S+)((?:[ \t]+\S+)+))"));
    return re;
}

void collectFrom(const QString& text, const QString& where, Wanted& wanted)
{
    for (auto m = callPattern().globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        wanted.emplace(std::make_pair(match.captured(1), match.captured(2)), where);
    }
    for (auto m = listPattern().globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        for (const QString& key : match.captured(2).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            wanted.emplace(std::make_pair(match.captured(1), key), where);
    }
}

Wanted collectWanted()
{
    Wanted wanted;
    for (const char* sub : {"platform", "services", "card", "data", "training", "app"}) {
        QDirIterator it(QStringLiteral(KELVO_SOURCE_DIR "/") + sub, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                collectFrom(QString::fromUtf8(f.readAll()), path.mid(int(sizeof(KELVO_SOURCE_DIR))), wanted);
        }
    }
    return wanted;
}

QString english()
{
    QFile f(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

bool hasKey(const QString& text, const QString& window, const QString& key)
{
    const QString name = window.section(QLatin1Char('_'), 0, 0);
    const qsizetype start = text.indexOf(QLatin1Char('"') + name + QLatin1Char('"'));
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf(QLatin1String("</Control>"), start);
    if (end < 0)
        return false;
    const QString block = text.mid(start, end - start);
    const qsizetype open = block.indexOf(QLatin1Char('<') + key + QLatin1Char('>'));
    const qsizetype close = block.indexOf(QStringLiteral("</") + key + QLatin1Char('>'));
    return open >= 0 && close >= open + key.size() + 2;
}

TEST(Translations, EnglishIsAProperLanguageFile)
{
    TextCtrl t;
    QFile f(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NO_THROW(t.LoadBytes(f.readAll()));
    EXPECT_TRUE(t.GetContent().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST(Translations, EveryWindowBlockIsThereOnce)
{
    // A second block of a name is never read (the first wins): it is always a mistake.
    const QString text = english();
    std::set<QString> names;
    const QRegularExpression block(QStringLiteral(R"re(<Control\s+Name="([^"]*)")re"));
    for (auto m = block.globalMatch(text); m.hasNext();) {
        const QString name = m.next().captured(1);
        EXPECT_TRUE(names.insert(name).second) << "block twice: " << name.toStdString();
        EXPECT_FALSE(name.contains('_')) << "a window name with '_' can never be found: " << name.toStdString();
    }
}

TEST(Translations, EveryWindowAndKeyTheCodeAsksForExists)
{
    const QString text = english();
    const Wanted wanted = collectWanted();
    for (const auto& [pair, where] : wanted)
        EXPECT_TRUE(hasKey(text, pair.first, pair.second))
            << "English.xml lacks " << pair.first.toStdString() << " / " << pair.second.toStdString() << " (asked in "
            << where.toStdString() << ")";
}

TEST(Translations, TheCollectorFindsCallsAndKeyLists)
{
    // The collector's own patterns, on a sample: a broken pattern would let every check pass silently.
    const QString sample = QStringLiteral("x = TextCtrl::GetInstance().GetText(\"MainMenuForm\", \"HeadLabel\");\n"
                                          "y = GetText( QStringLiteral(\"BaseTrainerForm\") , QStringLiteral(\"_Go\") );\n"
                                          "// kelvo-translations: SettingsForm OkButton CancelButton\n");
    Wanted found;
    collectFrom(sample, "sample", found);
    const Wanted expected = {
        {{"MainMenuForm", "HeadLabel"}, "sample"},
        {{"BaseTrainerForm", "_Go"}, "sample"},
        {{"SettingsForm", "OkButton"}, "sample"},
        {{"SettingsForm", "CancelButton"}, "sample"},
    };
    EXPECT_EQ(found, expected);
}

} // namespace

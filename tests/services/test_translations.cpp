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

#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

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

// The language files the program ships (the build copies resources/Languages/ beside the executable).
QStringList shippedLanguageFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages"), {"*.xml"}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// A language file read as the XML document it claims to be: the key elements directly inside each
// <Control Name="..."> block, or the parser's complaint (empty when the file is well-formed).
struct ParsedLanguageFile {
    std::map<QString, std::set<QString>> keys; // window -> keys
    QString error;
};

ParsedLanguageFile parseLanguageFile(const QByteArray& bytes)
{
    ParsedLanguageFile parsed;
    QXmlStreamReader xml(bytes);
    QString window;
    int depth = 0, windowDepth = -1;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("Control") && windowDepth < 0) {
                window = xml.attributes().value(QLatin1String("Name")).toString();
                windowDepth = depth;
            } else if (windowDepth >= 0 && depth == windowDepth + 1) {
                parsed.keys[window].insert(xml.name().toString());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == windowDepth)
                windowDepth = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        parsed.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return parsed;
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

TEST(Translations, EveryShippedLanguageFileIsWellFormedXmlWithEveryKeyInsideItsWindow)
{
    // The store finds a block by searching for the next "</Control>", so a block that is never closed still
    // answers, with the next window's keys as its own; read as XML every key must sit in its own block.
    const QStringList files = shippedLanguageFiles();
    ASSERT_FALSE(files.isEmpty());
    const Wanted wanted = collectWanted();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const ParsedLanguageFile parsed = parseLanguageFile(f.readAll());
        EXPECT_EQ(parsed.error.toStdString(), "");
        for (const auto& [pair, where] : wanted) {
            const auto block = parsed.keys.find(pair.first.section(QLatin1Char('_'), 0, 0));
            EXPECT_TRUE(block != parsed.keys.end() && block->second.count(pair.second) > 0)
                << QFileInfo(path).fileName().toStdString() << " lacks " << pair.first.toStdString() << " / "
                << pair.second.toStdString() << " inside its window's element (asked in " << where.toStdString() << ")";
        }
    }
}

TEST(Translations, EnglishSpellsEachWordOneWayAndSaysWhatTheScreensShow)
{
    const QString text = english();
    struct Wrong {
        const char* words;
        const char* why;
    };
    const Wrong wrongs[] = {
        {"determing", "a misspelling of determining"},
        {"COP-position", "a technical word: the screens say balance point"},
        {"white bar", "the bars of the balance cross are blue"},
        {". Star will", "a star, with its article"},
    };
    for (const Wrong& w : wrongs)
        EXPECT_FALSE(text.contains(QLatin1String(w.words), Qt::CaseInsensitive)) << w.words << ": " << w.why;
    // One spelling of a word throughout: British, as the rest of the file ("recognised", "colour").
    const std::pair<const char*, const char*> spellings[] = {{"center", "centre"}, {"color", "colour"}};
    for (const auto& [american, british] : spellings) {
        const QRegularExpression word(QStringLiteral("\\b%1").arg(QLatin1String(american)),
                                      QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(word.match(text).hasMatch()) << american << " where the file writes " << british;
    }
}

// One name for each thing of the Tennis game on every screen that shows it (menu, game, settings, help,
// statistics): the bat and the bricks. "Platform" is what the person stands on; "block" names nothing there.
TEST(Translations, TennisCallsTheBatAndTheBricksByOneNameEverywhere)
{
    const QByteArray bytes = english().toUtf8();
    TextCtrl texts;
    texts.LoadBytes(bytes);
    const ParsedLanguageFile parsed = parseLanguageFile(bytes);
    std::vector<std::pair<QString, QString>> shown = {{"MainMenuForm", "TennisInfoLabel"}, {"BaseTrainerForm", "_BlocksSmashed"}};
    for (const char* window : {"TennisTrainerForm", "TennisSettingsForm", "TennisHelpForm"}) {
        const auto block = parsed.keys.find(QString::fromLatin1(window));
        ASSERT_NE(block, parsed.keys.end()) << window;
        for (const QString& key : block->second)
            shown.emplace_back(QString::fromLatin1(window), key);
    }
    const QRegularExpression otherNames(QStringLiteral("\\b(platforms?|blocks?)\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& [window, key] : shown) {
        const QString text = texts.GetText(window, key);
        EXPECT_FALSE(otherNames.match(text).hasMatch())
            << window.toStdString() << " / " << key.toStdString() << ": " << text.toStdString();
    }
    // The texts that name them say bat and bricks.
    const std::pair<const char*, const char*> named[] = {{"TennisSettingsForm", "SizeRadioGroup"},
                                                         {"TennisHelpForm", "PlatformLabel"},
                                                         {"TennisHelpForm", "BlocksLabel"},
                                                         {"MainMenuForm", "TennisInfoLabel"}};
    const QRegularExpression ourNames(QStringLiteral("\\b(bat|bricks?)\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& [window, key] : named)
        EXPECT_TRUE(ourNames.match(texts.GetText(QString::fromLatin1(window), QString::fromLatin1(key))).hasMatch())
            << window << " / " << key;
}

TEST(Translations, TheXmlReaderSeesABlockThatIsNotClosed)
{
    // The reader's own check, on samples: the fault of a missing </Control>, and keys of nested blocks.
    const ParsedLanguageFile open = parseLanguageFile(
        "<KelvoTranslation><Control Name=\"A\"><X>x</X><Control Name=\"B\"><Y>y</Y></Control></KelvoTranslation>");
    EXPECT_NE(open.error, QString());
    const ParsedLanguageFile closed = parseLanguageFile(
        "<KelvoTranslation><Control Name=\"A\"><X>x</X></Control><Control Name=\"B\"><Y>y</Y></Control>"
        "</KelvoTranslation>");
    EXPECT_EQ(closed.error, QString());
    const std::map<QString, std::set<QString>> keys = {{"A", {"X"}}, {"B", {"Y"}}};
    EXPECT_EQ(closed.keys, keys);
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

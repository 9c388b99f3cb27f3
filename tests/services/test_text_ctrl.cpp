/*
 * Checks the translation store through its two loaders and its lookup. LoadBytes takes raw bytes,
 * Load takes a backslash-separated path resolved from the working directory, and GetText answers a
 * window and key by plain text search in what was loaded. A load that fails the root check throws
 * TextCtrlError yet keeps what it read, so lookups still run. errorOf turns each throw into its
 * message so cases can compare messages, and the file tests restore the working directory at their
 * end.
 */
#include "services/TextCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray kUtf8Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Returns the TextCtrlError message, or the marker "<no exception>" when f returns normally; any
// other exception type passes through and fails the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TextCtrlError& e) {
        return e.message();
    }
    return "<no exception>";
}

TEST(TextCtrl, EncodingComesFromTheFirstLine)
{
    // Only an exact upper-case "UTF-8" within the first line selects UTF-8; otherwise each byte
    // becomes one character, so C3 A4 reads as two characters and E4 as "ä". The line is cut at
    // 1023 bytes: 1018 spaces plus the five bytes of "UTF-8" end at byte 1023 and count, while
    // 1023 spaces push the name past the cut.
    const struct {
        const char* name;
        QByteArray file;
        QString expected;
    } cases[] = {
        {"UTF-8 named on the first line", kUtf8Head + "<KelvoTranslation><Control Name=\"W\"><K>J\xC3\xA4rvi</K></Control>",
         QString::fromUtf8("Järvi")},
        {"utf-8 in lower case reads byte per character",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KelvoTranslation><Control Name=\"W\"><K>J\xC3\xA4rvi</K></Control>",
         QString::fromLatin1("J\xC3\xA4rvi")},
        {"byte 0xE4 is U+00E4", "<KelvoTranslation>\n<Control Name=\"W\"><K>J\xE4rvi</K></Control>", QString::fromUtf8("Järvi")},
        {"UTF-8 only on the second line", "<KelvoTranslation>\n<!-- UTF-8 -->\n<Control Name=\"W\"><K>\xC3\xA4</K></Control>",
         QString::fromLatin1("\xC3\xA4")},
        {"first line cut at 1023 bytes", QByteArray(1023, ' ') + "UTF-8\n<KelvoTranslation><Control Name=\"W\"><K>\xC3\xA4</K></Control>",
         QString::fromLatin1("\xC3\xA4")},
        {"UTF-8 within the first 1023 bytes", QByteArray(1018, ' ') + "UTF-8\n<KelvoTranslation><Control Name=\"W\"><K>\xC3\xA4</K></Control>",
         QString::fromUtf8("ä")},
    };
    for (const auto& c : cases) {
        TextCtrl t;
        t.LoadBytes(c.file);
        EXPECT_EQ(t.GetText("W", "K"), c.expected) << c.name;
    }
}

TEST(TextCtrl, ProperFilesNameKelvoTranslationAnywhere)
{
    TextCtrl t;
    // The check for a proper file is a search for "KelvoTranslation" anywhere in the bytes, here
    // found inside a comment ahead of a different root.
    EXPECT_NO_THROW(t.LoadBytes("<!-- KelvoTranslation --><Root><Control Name=\"W\"><K>x</K></Control></Root>"));
    EXPECT_EQ(t.GetText("W", "K"), "x");

    EXPECT_EQ(errorOf([&] { t.LoadBytes("<QelTranslation><Control Name=\"W\"><K>y</K></Control>"); }),
              "Not a proper QEL xml file!");
    EXPECT_EQ(t.GetText("W", "K"), "y") << "the store keeps what it read";

    // A path that names no file throws the same message as a wrong file, and the content stays
    // empty.
    EXPECT_EQ(errorOf([&] { t.Load("Languages\\no such file.xml"); }), "Not a proper QEL xml file!");
    EXPECT_TRUE(t.GetContent().isEmpty());
}

class TextLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text holds blocks broken on purpose: a key opened and never closed, a closing tag
        // with no opening, a second block of an existing name, and a last block with no
        // "</Control>" before the end.
        t_.LoadBytes(kUtf8Head + R"(<KelvoTranslation>
  <Control Name="MainMenuForm">
    <HeadLabel>Balance training</HeadLabel>
    <_NoExercisesError>This card holds no exercises.</_NoExercisesError>
    <Spaced>  a &amp; b
</Spaced>
    <OnlyOpen>never closed
    <Late>starts here
  </Control>
  <Control Name="ChaseTrainerForm">
    <StartLabel>Touch to start</StartLabel>
    <Late>wrong block</Late>
    </OnlyClose>
    </Reversed2><Reversed2>
  </Control>
  <Control Name="ChaseTrainerForm">
    <Second>shadowed block</Second>
  </Control>
  <Control Name="OpenEnd">
    <K>no end of block</K>
</KelvoTranslation>
)");
    }
    TextCtrl t_;
};

TEST_F(TextLookup, KeysAndWindows)
{
    const struct {
        const char* window;
        const char* key;
        QString expected;
    } cases[] = {
        {"MainMenuForm", "HeadLabel", "Balance training"},
        {"MainMenuForm", "_NoExercisesError", "This card holds no exercises."},
        {"MainMenuForm", "Spaced", "  a &amp; b\n"},          // no trimming, no entity decoding
        {"MainMenuForm", "Missing", ""},                      // a key without an element
        {"MainMenuForm", "StartLabel", ""},                   // only in another window's block
        {"MainMenuForm", "OnlyOpen", ""},                     // opening tag without closing tag
        {"MainMenuForm", "Late", ""},                         // its closing tag lies past the block's end
        {"ChaseTrainerForm", "StartLabel", "Touch to start"},
        {"ChaseTrainerForm_1", "StartLabel", "Touch to start"}, // the name is cut at "_"
        {"ChaseTrainerForm_1_x", "StartLabel", "Touch to start"},
        {"ChaseTrainerForm", "OnlyClose", ""},                // closing tag without opening tag
        {"ChaseTrainerForm", "Reversed2", ""},                // closing tag before opening tag
        {"ChaseTrainerForm", "Second", ""},                   // the first block of a name wins
        {"OpenEnd", "K", ""},                                 // a block without "</Control>" is empty
    };
    // Lookup cuts the window at its first "_", finds the first double-quoted occurrence of that
    // name, and takes the text up to the next "</Control>". It returns what lies between "<Key>"
    // and a later "</Key>" inside that block, or an empty string when either is missing.
    for (const auto& c : cases)
        EXPECT_EQ(t_.GetText(c.window, c.key), c.expected) << c.window << " / " << c.key;
}

TEST_F(TextLookup, AMissingWindowThrowsWithTheNameAsPassedIn)
{
    EXPECT_EQ(errorOf([&] { t_.GetText("MainMenuForm_1", "HeadLabel"); }), "<no exception>") << "found through the cut name";
    // The cut name "MainMenuForm" is found, but a missing window's message repeats the name as
    // passed, suffix included.
    EXPECT_EQ(errorOf([&] { t_.GetText("SettingsForm_1", "HeadLabel"); }), "Error: \"SettingsForm_1\" not found!");
    // "Form" appears only as the tail of longer names, and the search wants the name between
    // double quotes, so it fails.
    EXPECT_EQ(errorOf([&] { t_.GetText("Form", "HeadLabel"); }), "Error: \"Form\" not found!") << "whole quoted names only";
    TextCtrl empty;
    // A store that never loaded anything has no blocks, so every window lookup throws.
    EXPECT_EQ(errorOf([&] { empty.GetText("MainMenuForm", "HeadLabel"); }), "Error: \"MainMenuForm\" not found!");
}

TEST(TextCtrlFiles, LoadMapsTheSettingsPathRelativeToTheWorkingDirectory)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // Load resolves its path against the working directory, so the test moves into a fresh
    // temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QDir().mkdir("Languages"));
    QFile f("Languages/German.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kUtf8Head + "<KelvoTranslation><Control Name=\"MainMenuForm\"><HeadLabel>Gleichgewicht</HeadLabel></Control></KelvoTranslation>\n");
    f.close();
    TextCtrl t;
    // The settings-style path with a backslash reaches the file written as Languages/German.xml.
    EXPECT_NO_THROW(t.Load("Languages\\German.xml"));
    EXPECT_EQ(t.GetText("MainMenuForm", "HeadLabel"), "Gleichgewicht");
    QDir::setCurrent(old);
}

// Language files that a disk fault or a hand edit may leave: each gives its text, an empty text, or the
// store's exact message, and never reads outside the file.
TEST(TextCtrlFiles, DamagedLanguageFilesGiveATextOrTheExactMessage)
{
    // Takes the literal's full size minus its terminator, so embedded NUL bytes stay in the array
    // instead of ending it.
    const auto withNul = [](const auto& literal) { return QByteArray(literal, sizeof literal - 1); };
    const QByteArray block = "<KelvoTranslation><Control Name=\"W\"><K>x</K></Control>";
    QByteArray deep = "<KelvoTranslation><Control Name=\"W\">";
    // The key sits behind twenty thousand unclosed <a> elements inside the block.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    deep += "<K>deep</K></Control>";
    // 2 << 20 is 2,097,152 filler bytes, so the block starts past the 2 MiB mark.
    const QByteArray huge = "<KelvoTranslation>" + QByteArray(2 << 20, 'x') + "<Control Name=\"W\"><K>far</K></Control>";
    const QString notProper = "Not a proper QEL xml file!";
    const QString noBlock = "Error: \"W\" not found!";
    const struct {
        const char* name;
        QByteArray file;
        QString loadError; // empty: loads
        QString text;      // GetText("W", "K"), or the message it throws
    } cases[] = {
        {"empty file", "", notProper, noBlock},
        {"wrong root element", "<QelTranslation><Control Name=\"W\"><K>x</K></Control>", notProper, "x"},
        {"binary garbage", withNul("\xFF\xFE\x00\x01\x80<\x9D>\x1A"), notProper, noBlock},
        {"UTF-16 file", withNul("\xFF\xFEK\0e\0l\0v\0o\0T\0r\0a\0n\0s\0l\0a\0t\0i\0o\0n\0"), notProper, noBlock},
        {"not well-formed XML", "<KelvoTranslation <Control Name=\"W\"><<K>x</K>></Control", "", ""},
        {"cut inside the block", "<KelvoTranslation><Control Name=\"W\"><K>x</K", "", ""},
        {"cut inside the key", "<KelvoTranslation><Control Name=\"W\"><K>x", "", ""},
        {"block missing", "<KelvoTranslation><Control Name=\"V\"><K>x</K></Control>", "", noBlock},
        {"block twice", block + "<Control Name=\"W\"><K>y</K></Control>", "", "x"},
        {"key twice", "<KelvoTranslation><Control Name=\"W\"><K>x</K><K>y</K></Control>", "", "x"},
        {"empty value", "<KelvoTranslation><Control Name=\"W\"><K></K></Control>", "", ""},
        {"entities kept", "<KelvoTranslation><Control Name=\"W\"><K>&lt;&#65;&amp;</K></Control>", "", "&lt;&#65;&amp;"},
        {"NUL byte in a text", withNul("<KelvoTranslation><Control Name=\"W\"><K>a\0b</K></Control>"), "",
         QString("a") + QChar(0) + "b"},
        {"invalid UTF-8 in a UTF-8 file", "<?xml encoding=\"UTF-8\"?>\n<KelvoTranslation><Control Name=\"W\"><K>a\xC3</K></Control>",
         "", QString("a") + QChar(QChar::ReplacementCharacter)},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF<?xml encoding=\"UTF-8\"?>\n" + block, "", "x"},
        {"deep nesting", deep, "", "deep"},
        {"huge file", huge, "", "far"},
    };
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QDir().mkdir("Languages"));
    // Every case rewrites the same file with Truncate, so no bytes of a longer earlier case remain
    // after a shorter one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f("Languages/Damaged.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        TextCtrl t;
        EXPECT_EQ(errorOf([&] { t.Load("Languages\\Damaged.xml"); }), c.loadError.isEmpty() ? "<no exception>" : c.loadError);
        QString text;
        const QString error = errorOf([&] { text = t.GetText("W", "K"); });
        // A thrown message and a returned text are compared in one column, so a case expecting "x"
        // fails if lookup throws instead.
        EXPECT_EQ(error == "<no exception>" ? text : error, c.text);
    }
    TextCtrl t;
    // Opening a folder as a file fails, giving the same message as a wrong file and no content.
    EXPECT_EQ(errorOf([&] { t.Load("Languages"); }), notProper) << "a folder is no language file";
    EXPECT_TRUE(t.GetContent().isEmpty());
    QDir::setCurrent(old);
}

} // namespace

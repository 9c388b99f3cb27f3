#pragma once
// What the help windows of the games share (Chase, Maze, Static Pattern, Stepper): a borderless window with
// a front panel over a black shadow, the goal texts, one picture and label per game object, a picture of the
// balance cross with its explanation, and OK. Texts come from the language file (window name = section,
// control name = key); a window without a section keeps the default captions. The window dims the screen
// while shown and lives for one showing (exec()).
#include "port/Timer.h"

#include <QDialog>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TFadeThread;

class GameHelpForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 592;
    static constexpr int kClientHeight = 799;
    static constexpr int kShadowOffset = 8;
    // The rows of the game's objects: a picture and its text side by side in a box this high, the rows this
    // far apart (the Tennis help window lays out its rows alike).
    static constexpr int kObjectPicture = 80;
    static constexpr int kObjectRow = 88;

    // The explanation of the balance cross, the same in every help window (its bars are blue).
    static constexpr const char* kPositionText =
        "This picture shows your balance point on the platform. For example, when you lean forward, the blue bar "
        "above the middle grows. It helps you find a good standing position before you start.";

    // A text of the goal: control name, default caption (none: empty until translated), height.
    struct GoalText {
        const char* name;
        const char* defaultCaption;
        int height;
    };
    // One object of the game: its picture (control name, file in Pictures/, size) and its label. A game
    // that paints its pictures in code gives `painted` instead of a file: the help then shows the very
    // picture the game draws, enlarged by a whole factor to fill the picture's box (each pixel a square).
    struct Object {
        const char* pictureName;
        const char* pictureFile;
        const char* labelName;
        const char* defaultCaption;
        QSize pictureSize{80, 80};
        QImage (*painted)() = nullptr;
    };
    // The whole factor by which a painted picture of `size` is shown (at least 1).
    static int PaintedScale(const QSize& size);
    // A window's content: its name (language-file section), the goal texts and the objects.
    struct Content {
        const char* windowName;
        std::vector<GoalText> goals;
        std::vector<Object> objects;
    };

    // The text of a key in a window's section; throws when the section is missing (TextCtrl::GetText).
    using Translator = std::function<QString(const QString& window, const QString& key)>;
    // The program's translation store.
    static Translator LanguageFile();

    ~GameHelpForm() override;

    // Captions of the translated controls; a missing section leaves them as they are.
    void Translate();

    // Handlers.
    void OKButtonClick();
    void FormShow();
    void FormClose();

    // Controls, for tests and screenshots.
    QLabel* Text(const char* name) const;
    QLabel* Picture(const char* name) const;
    QPushButton* OKButton() const { return m_okButton; }
    // The translated controls, in layout order.
    const std::vector<QLabel*>& TranslatedLabels() const { return m_translated; }

protected:
    GameHelpForm(QWidget* owner, const Content& content, Translator translate = LanguageFile(),
                 port::TimerFactory& timers = port::qtTimerFactory());

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QLabel* AddText(const char* name, const QRect& geometry, int pixels, bool bold, const QString& caption);
    QLabel* AddPicture(const char* name, const QRect& geometry, const QImage& image);

    Translator m_translate;
    QWidget* m_frontPanel = nullptr;
    QPushButton* m_okButton = nullptr;
    std::vector<QLabel*> m_translated;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};

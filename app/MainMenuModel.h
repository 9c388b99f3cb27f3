#pragma once
// The pure parts of the main menu: the hidden exit gesture over the four corner pictures, the fitting of
// the game buttons' font to their longest caption, and the logo file a settings name may point at.
#include <QString>
#include <QStringList>

// The exit gesture: S1 (top left), S2 (top right), S3 (bottom left), S4 (bottom right) in this order quit;
// S1 always starts over, any other touch out of order (or a game button) resets the state to 0.
class ExitGesture {
public:
    enum class Touch { S1, S2, S3, S4, GameButton };

    // Applies one touch; true when it completes the sequence (the caller quits; the state stays 3).
    bool Apply(Touch touch);
    int State() const { return m_state; }
    void Reset() { m_state = 0; }

private:
    int m_state = 0;
};

// Length in characters of the longest caption.
int LongestCaptionLength(const QStringList& captions);
// The buttons' font size for a longest caption of `longest` characters: unchanged up to 6 characters,
// otherwise size - (longest - 6) * 10 / 11 worked out exactly and truncated towards zero (24 -> 23 at 7, 21 at 9, 20 at 10).
int FittedButtonFontSize(int size, int longest);

// The file a logo name from the settings stands for: "<logosFolder>/<name>" when the name is a plain file
// name (no folder part, no "." or ".."); empty otherwise, so that a settings value can never name a file
// outside the logos folder.
QString LogoFilePath(const QString& logosFolder, const QString& logoName);

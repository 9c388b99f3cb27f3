#pragma once
// The translation store: the whole language file in memory, texts found by plain substring search.
//   - a window's block starts at the first "<window name>" in double quotes and ends at the first
//     "</Control>" after it; the window name is cut at its first "_" ("ChaseTrainerForm_1");
//   - a key's text is everything between the block's first "<Key>" and its first "</Key>", as written.
// Language files: resources/Languages/*.xml; the root element is "KelvoTranslation".
#include <QByteArray>
#include <QSet>
#include <QString>

#include <stdexcept>

class TextCtrlError : public std::runtime_error {
public:
    explicit TextCtrlError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class TextCtrl {
public:
    static TextCtrl& GetInstance();

    // Replaces the text with the file's content (path as the settings give it, e.g. "Languages\English.xml",
    // relative to the working directory). Throws TextCtrlError("Not a proper QEL xml file!") when the file
    // cannot be opened (the text is then empty) or does not contain "KelvoTranslation" (the text is then
    // what was read).
    void Load(const QString& path);
    // Load, except that a file that fails keeps the texts loaded before (the TextCtrlError still says why).
    void LoadKeeping(const QString& path);
    // The same for content already in memory.
    void LoadBytes(const QByteArray& content);

    // The text of a key in a window's block; empty when the block has no such element. Throws
    // TextCtrlError("Error: \"<window>\" not found!") when the window has no block.
    QString GetText(const QString& window, const QString& key) const;
    // GetText for the handlers of the event loop, where no exception may pass: a window without a block
    // answers an empty text, and standard error says once which block the language file lacks.
    QString SafeGetText(const QString& window, const QString& key) const;

    const QString& GetContent() const { return m_text; }

private:
    QString m_text;
    mutable QSet<QString> m_reported; // blocks found missing since the last load
};

#pragma once
// INI files with the rules of the Windows profile-file functions, which "Settings.ini" relies on:
//  - section and key names compare case-insensitively; the first section and the first key of a name win;
//  - values are trimmed of blanks and one pair of matching outer quotes ('...' or "...") is stripped;
//  - a line whose first non-blank character is ';' is a comment; elsewhere ';' is part of the value;
//  - integers are decimal or 0x hexadecimal within 32 bits (hex wraps to signed), anything else reads as
//    the default; booleans read as integer != 0 and are written as 1 / 0;
//  - a write replaces an existing key's line in place, adds a new key after the last non-blank line of its
//    section and a new section at the end of the file; every other line (comments, unknown sections,
//    blank lines) is kept byte for byte;
//  - CRLF and LF are read, CRLF is written; the bytes are Windows-1252.
// Every write goes to the file at once (as the profile functions do): the whole file is written beside the
// old one and then renamed over it, so a crash mid-write never leaves it empty or half written. Writes that
// belong together (one save of several keys) go through update(): they reach the file in one replacement.
// A write or update that changes no line of the file writes nothing (and so cannot fail on a file that
// cannot be written); an LF file then keeps its LF line breaks.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace port {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Puts a file's new content in place; throws IniError on failure.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual void write(const QString& path, const QByteArray& content) = 0;
};

// Writes beside the file and renames over it (QSaveFile); fails on a read-only file or folder. Every other
// file beside it is left alone, a temporary file a killed write left included ("Settings.ini.XXXXXX").
FileWriter& safeFileWriter();

class IniFile {
public:
    // Reads the file. A missing file reads as empty; one that exists but cannot be read throws IniError.
    // The writer (borrowed) defaults to safeFileWriter().
    explicit IniFile(const QString& path, FileWriter* writer = nullptr);

    const QString& fileName() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const; // first spelling of each, in file order
    QStringList keys(const QString& section) const;

    // Each write re-reads the file, changes the one line and writes the file unless the line is the same;
    // throws IniError on failure (the file then keeps its previous content). Inside update() a write
    // changes only this object. Line breaks in names or values become blanks.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Runs `writes` on this object (re-reading the file once, first) and puts all their changes in the
    // file in one replacement (none when they change no line): the file holds either none of them or
    // all. Throws IniError, or what `writes` threw, with the file and this object as they were.
    void update(const std::function<void(IniFile&)>& writes);

    // What a value written to the file reads back as: 8-bit, line breaks as blanks, outer blanks trimmed and
    // one pair of outer quotes stripped.
    static QString readBack(const QString& value);

    // The integer rule on its own: decimal or 0x hex within 32 bits, surrounding blanks allowed.
    static bool parseInteger(const QString& text, int& value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray raw; // without the line break
        Kind kind = Kind::Other;
        QString name;       // section or key name, trimmed
        QByteArray keyRaw;  // the key's bytes as written in the file
        QString value;      // trimmed, quotes stripped
    };

    void load();
    static Line parse(const QByteArray& raw);
    int findSection(const QString& section) const;            // index of its header line or -1
    int findKey(int sectionLine, const QString& key) const;   // index of the key line or -1
    const Line* lookup(const QString& section, const QString& key) const;
    static bool sameLines(const std::vector<Line>& a, const std::vector<Line>& b);
    QByteArray serialize() const;
    void setValue(const QString& section, const QString& key, const QString& value); // this object only

    QString path_;
    FileWriter* writer_;
    std::vector<Line> lines_;
    bool updating_ = false; // inside update(): writes change only lines_
};

} // namespace port

/*
 * Holds a settings file as a list of parsed lines whose raw bytes are what gets written back. load
 * splits the file at LF and drops a trailing CR, and parse sorts each line into a section header,
 * a key or anything else. Lookups scan from the first matching header up to the next header,
 * comparing names case-insensitively. Writes go through update: it re-reads the file, lets
 * setValue edit lines_, and compares raw bytes with a copy taken first. It hands CRLF text to the
 * FileWriter only when a line changed, and restores lines_ if anything throws.
 */
#include "port/IniFile.h"

#include "port/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace port {

namespace {

// '\n' is not in the set because load has already split lines at it; the same set decides trimming
// and whether a line counts as blank when choosing an insert position.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

QByteArray trimBytes(const QByteArray& bytes)
{
    qsizetype from = 0, to = bytes.size();
    while (from < to && isBlank(bytes[from]))
        ++from;
    while (to > from && isBlank(bytes[to - 1]))
        --to;
    // For an all-blank line `from` reaches `to` and the result is empty.
    return bytes.mid(from, to - from);
}

QString decode(const QByteArray& bytes) { return fromCp1252(std::string_view(bytes.constData(), size_t(bytes.size()))); }

QByteArray encode(const QString& text)
{
    // CR and LF become spaces so a written name or value can never split into a second line that
    // would be re-parsed as a key or section.
    QString clean = text;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const std::string bytes = toCp1252(clean);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The new content goes to a temporary file beside the file, renamed over it once complete. Where the file
// system has unnamed temporary files (O_TMPFILE), that file has a name only for the instant between its link
// and the rename; elsewhere it has one from the start. Such a file left by a killed process is never removed
// here: no name tells it from a file of the user's ("Settings.ini.backup") or from another process's save in
// flight, and a stale one harms nothing (every save picks a fresh name).
class SaveFileWriter final : public FileWriter {
public:
    void write(const QString& path, const QByteArray& content) override
    {
        QSaveFile file(path);
        // The error text is taken before cancelWriting, which discards the temporary file and
        // leaves the old file as it was.
        auto fail = [&] {
            const std::string reason = file.errorString().toStdString();
            file.cancelWriting();
            throw IniError("cannot write " + path.toStdString() + ": " + reason);
        };
        if (!file.open(QIODevice::WriteOnly))
            fail();
        // write() only fills Qt's buffer; a full disk shows when the buffer is flushed. commit() flushes too,
        // but ignores a failed flush and would rename the cut file over the old one.
        if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError)
            fail();
        if (!file.commit())
            fail();
    }
};

} // namespace

FileWriter& safeFileWriter()
{
    static SaveFileWriter writer;
    return writer;
}

// The writer is borrowed, never deleted; null selects the shared static SaveFileWriter. Loading
// here may already throw IniError.
IniFile::IniFile(const QString& path, FileWriter* writer) : path_(path), writer_(writer ? writer : &safeFileWriter())
{
    load();
}

void IniFile::load()
{
    // Cleared first so a file that has disappeared since the last read reads as empty.
    lines_.clear();
    QFileInfo info(path_);
    // A dangling symlink does not "exist" but is a symlink; it falls through so that opening it
    // fails and throws instead of reading as empty.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path_);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw IniError("cannot read " + path_.toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IniError("cannot read " + path_.toStdString());

    // Example: "a\r\nb" gives "a" and "b"; "a\n" gives only "a", because the loop stops once start
    // reaches the size, so a final line break adds no empty line. An empty file gives no lines.
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = content.size();
        QByteArray raw = content.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        lines_.push_back(parse(raw));
        start = end + 1;
    }
}

IniFile::Line IniFile::parse(const QByteArray& raw)
{
    // raw is kept unchanged; kind stays Other for blank lines, comments, a '[' line without ']'
    // and a line without '='.
    Line line;
    line.raw = raw;
    const QByteArray t = trimBytes(raw);
    if (t.isEmpty() || t.startsWith(';'))
        return line;
    if (t.startsWith('[')) {
        // Text after the first ']' is ignored; "[]" is a section with an empty name.
        const qsizetype close = t.indexOf(']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = decode(trimBytes(t.mid(1, close - 1)));
        }
        return line;
    }
    // The first '=' splits, so a value may itself contain '='.
    const qsizetype eq = t.indexOf('=');
    if (eq < 0)
        return line;
    line.kind = Kind::Key;
    line.keyRaw = trimBytes(t.left(eq));
    line.name = decode(line.keyRaw);
    QByteArray value = trimBytes(t.mid(eq + 1));
    // Quotes are stripped after trimming, so blanks inside them survive: `" x "` reads as " x ". A
    // lone quote or mismatched quotes (`"a'`) are kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    line.value = decode(value);
    return line;
}

int IniFile::findSection(const QString& section) const
{
    // The first header of a name wins; keys under a later header of the same name are never found.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, section))
            return int(i);
    return -1;
}

int IniFile::findKey(int sectionLine, const QString& key) const
{
    // The scan ends at the next header line, so a key belongs only to the section directly above
    // it.
    for (size_t i = size_t(sectionLine) + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, key))
            return int(i);
    return -1;
}

const IniFile::Line* IniFile::lookup(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    if (s < 0)
        return nullptr;
    const int k = findKey(s, key);
    return k < 0 ? nullptr : &lines_[size_t(k)];
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Line* line = lookup(section, key);
    return line ? line->value : defaultValue;
}

// Runs the value through the same encode and parse a write uses, with a placeholder key.
QString IniFile::readBack(const QString& value) { return parse("K=" + encode(value)).value; }

bool IniFile::parseInteger(const QString& text, int& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return false;
    // The sign is taken before the 0x prefix, so "-0x10" is -16; a bare "0x" is not hex and fails
    // on the 'x'.
    const bool hex = t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'));
    const QString digits = hex ? t.mid(2) : t;
    long long magnitude = 0;
    for (QChar c : digits) {
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (hex && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            d = c.unicode() - 'a' + 10;
        else if (hex && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            d = c.unicode() - 'A' + 10;
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + d;
        // Checked after every digit, so magnitude never grows past 36 bits and cannot overflow
        // long long. "4294967296" fails here.
        if (magnitude > 0xFFFFFFFFLL)
            return false;
    }
    long long result;
    if (hex) {
        // Up to 32 bits of hexadecimal: the bit pattern of a signed 32-bit integer.
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        if (negative)
            result = -result;
        if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
            return false;
    } else {
        result = negative ? -magnitude : magnitude;
        // "2147483648" passes the 32-bit check above but fails here.
        if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    value = int(result);
    return true;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const Line* line = lookup(section, key);
    int value;
    // A value that does not parse reads as the default, the same as a missing key.
    if (line && parseInteger(line->value, value))
        return value;
    return defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any non-zero integer is true ("2" included); unparsable text gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString& section, const QString& key) const { return lookup(section, key) != nullptr; }

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line& line : lines_)
        if (line.kind == Kind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const int s = findSection(section);
    if (s < 0)
        return names;
    for (size_t i = size_t(s) + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Key && !names.contains(lines_[i].name, Qt::CaseInsensitive))
            names << lines_[i].name;
    return names;
}

bool IniFile::sameLines(const std::vector<Line>& a, const std::vector<Line>& b)
{
    // Everything else of a line is parsed from its bytes.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Line& x, const Line& y) { return x.raw == y.raw; });
}

QByteArray IniFile::serialize() const
{
    QByteArray out;
    for (const Line& line : lines_) {
        out += line.raw;
        // Every line, the last included, gets CRLF, so an LF file is converted on its first real
        // change.
        out += "\r\n";
    }
    return out;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QByteArray encodedValue = encode(value);
    const int s = findSection(section);
    if (s >= 0) {
        const int k = findKey(s, key);
        if (k >= 0) {
            Line& line = lines_[size_t(k)];
            // The line is rebuilt from the key's original bytes, so the key keeps its spelling,
            // but indentation, blanks around '=' and quotes of the old line are lost.
            line = parse(line.keyRaw + '=' + encodedValue);
        } else {
            size_t insertAt = size_t(s) + 1;
            // Moves past every non-blank line (comments included), so the key lands after the
            // section's last non-blank line. Example: header at 0, "a=1" at 1, "" at 2, "[B]" at 3
            // gives insertAt 2, keeping the blank line before [B].
            for (size_t i = size_t(s) + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
                if (!trimBytes(lines_[i].raw).isEmpty())
                    insertAt = i + 1;
            lines_.insert(lines_.begin() + qsizetype(insertAt), parse(encode(key) + '=' + encodedValue));
        }
    } else {
        // A missing section goes at the end with its key, with no blank line before it.
        lines_.push_back(parse('[' + encode(section) + ']'));
        lines_.push_back(parse(encode(key) + '=' + encodedValue));
    }
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // Inside update only lines_ changes; update writes the file once at its end.
    if (updating_) {
        setValue(section, key, value);
        return;
    }
    update([&](IniFile& self) { self.setValue(section, key, value); });
}

void IniFile::update(const std::function<void(IniFile&)>& writes)
{
    if (updating_) { // already inside an update: its one replacement takes these writes too
        writes(*this);
        return;
    }
    // Re-reading first means changes another process made since the last read are kept rather than
    // overwritten with stale lines. A failed read throws before anything is changed.
    load();
    std::vector<Line> before = lines_;
    updating_ = true;
    try {
        writes(*this);
        // Cleared before the comparison and write so the object leaves update mode whether the
        // write succeeds or throws.
        updating_ = false;
        // Values written as the file holds them leave it untouched: a save at every close of a window
        // then neither rewrites an unchanged file nor fails on one that cannot be written.
        if (sameLines(lines_, before))
            return;
        writer_->write(path_, serialize());
    } catch (...) {
        updating_ = false;
        // Puts lines_ back so the object matches the file, which the failed writer left as it was.
        lines_ = std::move(before);
        throw;
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    // Decimal text, which readInteger reads back unchanged.
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace port

/*
 * Keeps the whole language file as one string and answers lookups by substring search. Load and
 * LoadBytes replace the text, LoadKeeping replaces it only when the load succeeds, and GetText or
 * SafeGetText read from it. Each load clears the set of blocks already reported missing.
 */
#include "services/TextCtrl.h"

#include "port/PathMapper.h"

#include <QFile>

namespace {

const QString kNotProper = QStringLiteral("Not a proper QEL xml file!");

} // namespace

TextCtrl& TextCtrl::GetInstance()
{
    static TextCtrl instance;
    return instance;
}

void TextCtrl::Load(const QString& path)
{
    // Clearing first means a file that cannot be opened leaves the store empty; the path is mapped
    // before it is opened.
    m_text.clear();
    m_reported.clear();
    QFile file(port::PathMapper::instance().map(path));
    if (!file.open(QIODevice::ReadOnly))
        throw TextCtrlError(kNotProper);
    LoadBytes(file.readAll());
}

void TextCtrl::LoadKeeping(const QString& path)
{
    // A throw from the temporary's load leaves m_text and m_reported as they were.
    TextCtrl fresh;
    fresh.Load(path);
    m_text = std::move(fresh.m_text);
    m_reported.clear();
}

void TextCtrl::LoadBytes(const QByteArray& content)
{
    m_text.clear();
    m_reported.clear();
    // The encoding comes from the first line (at most 1023 bytes, up to and including the first line feed).
    QByteArray firstLine = content.left(1023);
    const qsizetype lf = firstLine.indexOf('\n');
    if (lf >= 0)
        firstLine.truncate(lf + 1);
    if (QString::fromUtf8(firstLine).contains(QLatin1String("UTF-8"), Qt::CaseSensitive))
        m_text = QString::fromUtf8(content);
    else
        m_text = QString::fromLatin1(content); // every byte stands for the character of the same code
    if (!m_text.contains(QLatin1String("KelvoTranslation")))
        throw TextCtrlError(kNotProper);
}

QString TextCtrl::GetText(const QString& window, const QString& key) const
{
    const qsizetype cut = window.indexOf(QLatin1Char('_'));
    const QString name = cut < 0 ? window : window.left(cut);

    // For "ChaseTrainerForm_1" this looks for "\"ChaseTrainerForm\"", and the block runs to the
    // next "</Control>" after it.
    const qsizetype start = m_text.indexOf(QLatin1Char('"') + name + QLatin1Char('"'));
    if (start < 0)
        throw TextCtrlError(QStringLiteral("Error: \"") + window + QStringLiteral("\" not found!"));
    const qsizetype end = m_text.indexOf(QLatin1String("</Control>"), start);
    if (end < 0)
        return QString(); // a block without its end is empty
    const QStringView block = QStringView(m_text).mid(start, end - start);

    // For key "_Chase" the tags are "<_Chase>" and "</_Chase>". Only the first of each inside the
    // block count, so an element in a later block is never seen.
    const QString open = QLatin1Char('<') + key + QLatin1Char('>');
    const QString close = QStringLiteral("</") + key + QLatin1Char('>');
    const qsizetype openAt = block.indexOf(open);
    const qsizetype closeAt = block.indexOf(close);
    if (openAt < 0 || closeAt < 0)
        return QString();
    const qsizetype from = openAt + open.size();
    if (closeAt < from)
        return QString(); // tags reversed or overlapping
    return block.mid(from, closeAt - from).toString();
}

QString TextCtrl::SafeGetText(const QString& window, const QString& key) const
{
    try {
        return GetText(window, key);
    } catch (const TextCtrlError& e) {
        // The set holds the full window string, so "ChaseTrainerForm_1" and "ChaseTrainerForm_2"
        // each warn once until the next load.
        if (!m_reported.contains(window)) {
            m_reported.insert(window);
            qWarning("language file: %s", qPrintable(e.message()));
        }
        return QString();
    }
}

/*
 * Wraps one sqlite3 statement handle with its connection. Prepare compiles the text, the Bind
 * calls set parameters, Step or Execute runs the statement, and the Column calls read the current
 * row. The Bind and Column calls check for a prepared statement first and answer failure, zero or
 * NULL without one. A move hands the handle over and leaves the source empty. Free helpers pack
 * int32 arrays into little-endian blobs and back, and quote identifiers.
 */
#include "data/QelStatement.h"

#include "port/LittleEndian.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

QelStatement::QelStatement(sqlite3* db, std::string_view sql)
{
    Prepare(db, sql);
}

QelStatement::~QelStatement()
{
    Finalize();
}

// The source is left with null handles, so its destructor finalizes nothing.
QelStatement::QelStatement(QelStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

QelStatement& QelStatement::operator=(QelStatement&& other) noexcept
{
    // Without this check a self-move would finalize the very statement it then takes over.
    if (this != &other) {
        Finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

bool QelStatement::Prepare(sqlite3* db, std::string_view sql)
{
    Finalize();
    // The connection is kept even when preparing fails, so ErrorText can still report the engine's
    // message for the refused text.
    m_db = db;
    // sqlite3_prepare_v2 takes the length as an int, so a longer text is refused rather than
    // truncated.
    if (!db || sql.size() > static_cast<size_t>(INT_MAX))
        return false;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        // The engine answers SQLITE_OK with a null handle for a text holding no statement, such as
        // blanks alone; finalizing a null handle does nothing.
        sqlite3_finalize(stmt);
        return false;
    }
    m_stmt = stmt;
    return true;
}

void QelStatement::Finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

QString QelStatement::ErrorText() const
{
    if (!m_db)
        return QStringLiteral("no database connection");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool QelStatement::BindInt(int index, int value)
{
    return m_stmt && sqlite3_bind_int(m_stmt, index, value) == SQLITE_OK;
}

bool QelStatement::BindInt64(int index, std::int64_t value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool QelStatement::BindDouble(int index, double value)
{
    return m_stmt && sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool QelStatement::BindNull(int index)
{
    return m_stmt && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

bool QelStatement::BindText16(int index, const QString& text)
{
    // size() counts UTF-16 units of two bytes each, and this limit keeps the byte count within an
    // int.
    if (!m_stmt || text.size() > INT_MAX / 2)
        return false;
    return sqlite3_bind_text16(m_stmt, index, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

namespace {

bool bindText8(sqlite3_stmt* stmt, int index, std::string_view bytes, sqlite3_destructor_type keep)
{
    if (!stmt || bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    // An empty view may carry a null pointer, which sqlite binds as NULL; pointing at "" binds an
    // empty text instead.
    return sqlite3_bind_text(stmt, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), keep)
        == SQLITE_OK;
}

} // namespace

bool QelStatement::BindText8(int index, std::string_view bytes)
{
    return bindText8(m_stmt, index, bytes, SQLITE_TRANSIENT);
}

bool QelStatement::BindText8Kept(int index, std::string_view bytes)
{
    return bindText8(m_stmt, index, bytes, SQLITE_STATIC);
}

bool QelStatement::BindBlob(int index, const void* data, int bytes)
{
    if (!m_stmt || bytes < 0)
        return false;
    // A null pointer with a positive count also binds NULL rather than being read.
    if (bytes == 0 || !data)
        return BindNull(index);
    return sqlite3_bind_blob(m_stmt, index, data, bytes, SQLITE_TRANSIENT) == SQLITE_OK;
}

int QelStatement::Step()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return sqlite3_step(m_stmt);
}

bool QelStatement::Execute()
{
    // A step that yields SQLITE_ROW counts as failure here, so Execute suits only statements that
    // return no rows.
    return Step() == SQLITE_DONE;
}

int QelStatement::ColumnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool QelStatement::ColumnIsNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int QelStatement::ColumnInt(int column) const
{
    return m_stmt ? sqlite3_column_int(m_stmt, column) : 0;
}

std::int64_t QelStatement::ColumnInt64(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

bool QelStatement::ColumnInt32(int column, int& value) const
{
    if (!m_stmt)
        return false;
    const int type = sqlite3_column_type(m_stmt, column);
    if (type == SQLITE_FLOAT) {
        // A whole number kept as a real (a column without a declared type) is that integer.
        const double d = sqlite3_column_double(m_stmt, column);
        // The negated range test also rejects NaN, and the cast happens only once d is in range;
        // the round trip rejects fractions: 3.0 gives 3, while 3.5 gives false.
        if (!(d >= INT_MIN && d <= INT_MAX) || d != static_cast<double>(static_cast<int>(d)))
            return false;
        value = static_cast<int>(d);
        return true;
    }
    if (type != SQLITE_INTEGER)
        return false;
    const sqlite3_int64 v = sqlite3_column_int64(m_stmt, column);
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

double QelStatement::ColumnDouble(int column) const
{
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

QString QelStatement::ColumnText16(int column) const
{
    if (!m_stmt)
        return QString();
    const void* text = sqlite3_column_text16(m_stmt, column);
    // The byte count is taken after the text16 call, so it measures the UTF-16 form; halving it
    // gives code units, e.g. 10 bytes are 5 units.
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    if (!text || bytes <= 0)
        return QString();
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

std::string QelStatement::ColumnText8(int column) const
{
    if (!m_stmt)
        return std::string();
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    // Read after the text call, so the count is of the UTF-8 form, without the terminating zero.
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    if (!text || bytes <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

std::string_view QelStatement::ColumnBytes(int column) const
{
    if (!m_stmt)
        return {};
    const void* data = sqlite3_column_blob(m_stmt, column);
    // A zero-length blob comes back as a null pointer, which ends here as an empty view.
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    if (!data || bytes <= 0)
        return {};
    return std::string_view(static_cast<const char*>(data), static_cast<size_t>(bytes));
}

int QelStatement::ColumnType(int column) const
{
    return m_stmt ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL;
}

std::vector<std::uint8_t> QelStatement::ColumnBlob(int column) const
{
    const std::string_view bytes = ColumnBytes(column);
    // Copies the bytes, so the result outlives the next step, unlike the view.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> QelEncodeInt32Blob(const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> out;
    // Each value takes four bytes, low byte first: {1, -1} becomes 01 00 00 00 FF FF FF FF.
    out.reserve(values.size() * 4);
    for (std::int32_t v : values)
        port::appendLe32(out, static_cast<std::uint32_t>(v));
    return out;
}

std::vector<std::int32_t> QelDecodeInt32Blob(const std::vector<std::uint8_t>& bytes)
{
    return QelDecodeInt32Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::int32_t> QelDecodeInt32Bytes(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::vector<std::int32_t> out;
    out.reserve(bytes.size() / 4);
    // The bound drops an incomplete tail: 10 bytes give two values, and the last 2 bytes are
    // ignored.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        out.push_back(static_cast<std::int32_t>(port::le32(data + i)));
    }
    return out;
}

std::string QelQuotedIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        // A quote in the name is doubled, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

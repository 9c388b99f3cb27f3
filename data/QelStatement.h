#pragma once
// One prepared statement of the data store. It is finalized on every path (destructor, re-prepare,
// Finalize). Texts and blobs are bound as transient copies, so a value may die before the step (except
// BindText8Kept).
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class QelStatement {
public:
    QelStatement() = default;
    // Prepares at once; see IsPrepared.
    QelStatement(sqlite3* db, std::string_view sql);
    ~QelStatement();
    QelStatement(const QelStatement&) = delete;
    QelStatement& operator=(const QelStatement&) = delete;
    QelStatement(QelStatement&& other) noexcept;
    QelStatement& operator=(QelStatement&& other) noexcept;

    // Finalizes any earlier statement, then compiles the first statement of the text
    // (sqlite3_prepare_v2). False without a connection or when the engine refuses the text.
    bool Prepare(sqlite3* db, std::string_view sql);
    bool IsPrepared() const { return m_stmt != nullptr; }
    void Finalize();
    // The engine's error text of the connection (UTF-8), for reports.
    QString ErrorText() const;

    // Parameters count from 1. Each answers false when the engine refuses the value.
    bool BindInt(int index, int value);
    bool BindInt64(int index, std::int64_t value);
    bool BindDouble(int index, double value);
    bool BindNull(int index);
    bool BindText16(int index, const QString& text);
    bool BindText8(int index, std::string_view bytes);
    // Binds the bytes where they are, without a copy: they must stay as they are until the statement is
    // finalized or the parameter bound again.
    bool BindText8Kept(int index, std::string_view bytes);
    // An empty blob binds NULL.
    bool BindBlob(int index, const void* data, int bytes);

    // One step: SQLITE_ROW, SQLITE_DONE or an error code. SQLITE_MISUSE when not prepared.
    int Step();
    // Steps once and answers whether the engine finished the statement (SQLITE_DONE).
    bool Execute();

    int ColumnCount() const;
    bool ColumnIsNull(int column) const;
    int ColumnInt(int column) const;
    std::int64_t ColumnInt64(int column) const;
    // An integer column value that fits into 32 bits (also a whole number stored as a real); false (value
    // untouched) for NULL, a fraction, a text, a blob or a value out of range.
    bool ColumnInt32(int column, int& value) const;
    double ColumnDouble(int column) const;
    // A NULL column reads as an empty text.
    QString ColumnText16(int column) const;
    std::string ColumnText8(int column) const;
    std::vector<std::uint8_t> ColumnBlob(int column) const;
    // The bytes of a text or blob value as the engine holds them (a number as its text), valid until the
    // next step or column call on that column; empty for NULL.
    std::string_view ColumnBytes(int column) const;
    // The value's storage class (SQLITE_INTEGER ... SQLITE_NULL); SQLITE_NULL when not prepared.
    int ColumnType(int column) const;

    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The name written as an SQL identifier: in double quotes, each double quote doubled. What the name holds
// can then never end the identifier.
std::string QelQuotedIdentifier(std::string_view name);

// Blob images: elements little-endian, no header, no count; trailing bytes of a part element are ignored.
std::vector<std::uint8_t> QelEncodeInt32Blob(const std::vector<std::int32_t>& values);
std::vector<std::int32_t> QelDecodeInt32Blob(const std::vector<std::uint8_t>& bytes);
std::vector<std::int32_t> QelDecodeInt32Bytes(std::string_view bytes);

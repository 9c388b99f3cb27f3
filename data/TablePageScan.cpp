#include "data/TablePageScan.h"

#include "data/QelStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// How many bytes of pages one read asks for at most.
constexpr std::int64_t kRunBytes = 512 * 1024;

constexpr std::uint8_t kInteriorTablePage = 0x05;
constexpr std::uint8_t kLeafTablePage = 0x0D;

std::uint32_t getBe16(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 8) | p[1];
}

std::uint32_t getBe32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A variable-length integer of the file format (1 to 9 bytes); false when it runs past end.
bool readVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 8; ++i) {
        if (p >= end)
            return false;
        const std::uint8_t byte = *p++;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    if (p >= end)
        return false;
    value = (value << 8) | *p++;
    return true;
}

// The bytes a value of that serial type takes in the record's body; -1 for the two reserved types.
std::int64_t serialSize(std::uint64_t type)
{
    static constexpr int kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return kFixed[type];
    if (type < 12)
        return -1;
    return static_cast<std::int64_t>((type - 12) / 2);
}

QelStoredValue decodeValue(std::uint64_t type, const std::uint8_t* body, std::int64_t size)
{
    QelStoredValue v;
    if (type == 0)
        return v;
    if (type <= 6) {
        std::uint64_t bits = (body[0] & 0x80) ? ~std::uint64_t(0) : 0;  // sign-extended, big-endian
        for (std::int64_t i = 0; i < size; ++i)
            bits = (bits << 8) | body[i];
        v.kind = QelStoredValue::Kind::Integer;
        v.integer = static_cast<std::int64_t>(bits);
    } else if (type == 7) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | body[i];
        v.kind = QelStoredValue::Kind::Real;
        std::memcpy(&v.real, &bits, sizeof v.real);
    } else if (type == 8 || type == 9) {
        v.kind = QelStoredValue::Kind::Integer;
        v.integer = type == 9 ? 1 : 0;
    } else {
        v.kind = type % 2 ? QelStoredValue::Kind::Text : QelStoredValue::Kind::Blob;
        v.bytes = std::string_view(reinterpret_cast<const char*>(body), static_cast<std::size_t>(size));
    }
    return v;
}

// Reads a list of pages (in any order) into one buffer: pages close to each other in the file in one
// read each, the few pages between them (a level's interior pages lie among its leaves) read along.
class PageRuns {
public:
    PageRuns(sqlite3_file* file, std::int64_t pageSize, std::uint32_t pageCount)
        : m_file(file), m_pageSize(pageSize), m_pageCount(pageCount)
    {
    }

    std::size_t pagesPerRead() const { return static_cast<std::size_t>(std::max<std::int64_t>(1, kRunBytes / m_pageSize)); }

    bool read(const std::uint32_t* pages, std::size_t count)
    {
        m_order.resize(count);
        std::iota(m_order.begin(), m_order.end(), std::size_t{0});
        std::sort(m_order.begin(), m_order.end(), [pages](std::size_t a, std::size_t b) { return pages[a] < pages[b]; });
        m_slot.resize(count);
        std::size_t used = 0;  // pages of the buffer filled so far
        for (std::size_t k = 0; k < count;) {
            const std::uint32_t first = pages[m_order[k]];
            if (first < 1 || first > m_pageCount)
                return false;
            std::uint32_t last = first;
            std::size_t end = k;
            while (end < count && pages[m_order[end]] - last <= kGapPages && pages[m_order[end]] <= m_pageCount
                   && pages[m_order[end]] - first < pagesPerRead()) {
                last = pages[m_order[end]];
                m_slot[m_order[end]] = used + (last - first);
                ++end;
            }
            const std::size_t run = last - first + 1;
            m_buffer.resize((used + run) * static_cast<std::size_t>(m_pageSize));
            const int rc = m_file->pMethods->xRead(m_file, m_buffer.data() + used * m_pageSize,
                                                   static_cast<int>(run * m_pageSize), (first - 1) * m_pageSize);
            if (rc != SQLITE_OK)
                return false;
            used += run;
            k = end;
        }
        return true;
    }

    // The i-th page of the last read, in the order it was asked for.
    const std::uint8_t* page(std::size_t i) const { return m_buffer.data() + m_slot[i] * m_pageSize; }

private:
    static constexpr std::uint32_t kGapPages = 8;

    sqlite3_file* m_file;
    std::int64_t m_pageSize;
    std::uint32_t m_pageCount;
    std::vector<std::size_t> m_order;
    std::vector<std::size_t> m_slot;
    std::vector<std::uint8_t> m_buffer;
};

struct Layout {
    std::int64_t usable = 0;
    std::int64_t maxLocal = 0;
    std::int64_t minLocal = 0;
};

// The cells of one table leaf: rowid and the column's value of each, in order.
bool readLeaf(const std::uint8_t* page, std::size_t header, const Layout& layout, int column,
              const std::function<void(std::int64_t, const QelStoredValue&)>& row)
{
    const std::uint8_t* end = page + layout.usable;
    const std::uint32_t cells = getBe16(page + header + 3);
    if (header + 8 + 2 * std::size_t(cells) > std::size_t(layout.usable))
        return false;
    for (std::uint32_t c = 0; c < cells; ++c) {
        const std::uint32_t offset = getBe16(page + header + 8 + 2 * c);
        if (offset >= layout.usable)
            return false;
        const std::uint8_t* p = page + offset;
        std::uint64_t payload = 0;
        std::uint64_t rowid = 0;
        if (!readVarint(p, end, payload) || !readVarint(p, end, rowid))
            return false;
        // The part of the record kept on this page; the rest lies in overflow pages.
        std::int64_t local = static_cast<std::int64_t>(std::min<std::uint64_t>(payload, layout.usable));
        if (payload > static_cast<std::uint64_t>(layout.maxLocal)) {
            local = layout.minLocal
                + static_cast<std::int64_t>((payload - layout.minLocal) % static_cast<std::uint64_t>(layout.usable - 4));
            if (local > layout.maxLocal)
                local = layout.minLocal;
        }
        if (local > end - p)
            return false;
        const std::uint8_t* record = p;
        const std::uint8_t* recordEnd = p + local;
        std::uint64_t headerSize = 0;
        const std::uint8_t* type = record;
        if (!readVarint(type, recordEnd, headerSize) || headerSize > static_cast<std::uint64_t>(local))
            return false;
        const std::uint8_t* headerEnd = record + headerSize;
        std::int64_t body = static_cast<std::int64_t>(headerSize);
        std::uint64_t serial = 0;
        for (int i = 0; i <= column; ++i) {
            // A record without the column (written before the column was added) takes the column's default.
            if (type >= headerEnd || !readVarint(type, headerEnd, serial))
                return false;
            const std::int64_t size = serialSize(serial);
            if (size < 0)
                return false;
            if (i < column)
                body += size;
        }
        const std::int64_t size = serialSize(serial);
        if (body + size > local || static_cast<std::uint64_t>(body + size) > payload)
            return false;
        row(static_cast<std::int64_t>(rowid), decodeValue(serial, record + body, size));
    }
    return true;
}

// The table's root page when the engine keeps its rows in a b-tree this scan reads (0 when not).
std::uint32_t rootPage(sqlite3* db, const char* table, int column)
{
    QelStatement st;
    if (!st.Prepare(db, "SELECT rootpage, (SELECT count(*) FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 0),"
                        " (SELECT count(*) FROM pragma_table_info(?1, 'main')) FROM main.sqlite_master"
                        " WHERE type = 'table' AND name = ?1 COLLATE NOCASE")
        || !st.BindText8(1, table) || st.Step() != SQLITE_ROW)
        return 0;
    const std::int64_t root = st.ColumnInt64(0);
    if (st.ColumnInt64(1) != 0 || column < 0 || column >= st.ColumnInt64(2) || root < 2 || root > 0xFFFFFFFFLL)
        return 0;
    return static_cast<std::uint32_t>(root);
}

} // namespace

bool QelScanTableColumn(sqlite3* db, const char* table, int column,
                        const std::function<void(std::int64_t rowid, const QelStoredValue& value)>& row)
{
    if (!db || !table)
        return false;
    const std::uint32_t root = rootPage(db, table, column);
    // Only under a read transaction is the file what the engine sees (and stays so); with changes of this
    // connection not yet committed it is not.
    if (root == 0 || sqlite3_txn_state(db, "main") != SQLITE_TXN_READ)
        return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;

    std::uint8_t head[100];
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xRead(file, head, sizeof head, 0) != SQLITE_OK
        || file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK
        || std::memcmp(head, "SQLite format 3", 16) != 0 || getBe32(head + 56) != SQLITE_UTF8)
        return false;
    std::int64_t pageSize = getBe16(head + 16);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    Layout layout;
    layout.usable = pageSize - head[20];
    if (layout.usable < 480)
        return false;
    layout.maxLocal = layout.usable - 35;
    layout.minLocal = (layout.usable - 12) * 32 / 255 - 23;
    const std::int64_t pages = fileSize / pageSize;
    if (pages < root || pages > 0xFFFFFFFFLL)
        return false;
    const auto pageCount = static_cast<std::uint32_t>(pages);

    // Level by level from the root, each level's pages in key order; every leaf lies on the last level.
    PageRuns runs(file, pageSize, pageCount);
    std::vector<std::uint32_t> level{root};
    std::vector<std::uint32_t> next;
    std::int64_t visited = 0;
    while (!level.empty()) {
        visited += static_cast<std::int64_t>(level.size());
        if (visited > pageCount)
            return false;  // a loop: the file is damaged
        next.clear();
        bool interior = false;
        bool leaves = false;
        for (std::size_t at = 0; at < level.size(); at += runs.pagesPerRead()) {
            const std::size_t count = std::min(runs.pagesPerRead(), level.size() - at);
            if (!runs.read(level.data() + at, count))
                return false;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* page = runs.page(i);
                const std::size_t header = level[at + i] == 1 ? 100 : 0;
                const std::uint8_t kind = page[header];
                if (kind == kLeafTablePage) {
                    leaves = true;
                    if (interior || !readLeaf(page, header, layout, column, row))
                        return false;
                } else if (kind == kInteriorTablePage) {
                    interior = true;
                    const std::uint32_t cells = getBe16(page + header + 3);
                    if (leaves || header + 12 + 2 * std::size_t(cells) > std::size_t(layout.usable))
                        return false;
                    for (std::uint32_t c = 0; c < cells; ++c) {
                        const std::uint32_t offset = getBe16(page + header + 12 + 2 * c);
                        if (offset + 4 > layout.usable)
                            return false;
                        next.push_back(getBe32(page + offset));
                    }
                    next.push_back(getBe32(page + header + 8));
                } else {
                    return false;
                }
            }
        }
        level.swap(next);
    }
    return true;
}

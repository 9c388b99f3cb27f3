#include "data/TablePageScan.h"

#include "data/QelStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

// How many bytes of pages one read asks for at most.
constexpr std::size_t kRunBytes = 512 * 1024;
// The most pages whose scan memory QelReserveTableScanBuffers reserves (1 KB pages: a table of some
// million trainings).
constexpr std::int64_t kReservedPagesAtMost = 1 << 20;

constexpr std::uint8_t kInteriorTablePage = 0x05;
constexpr std::uint8_t kLeafTablePage = 0x0D;

// No record is larger: the engine keeps record sizes in 32 bits and writes none above 2^31 - 1. A cell that
// claims more is damaged.
constexpr std::uint64_t kMaxPayload = 0x7FFFFFFF;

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

// The bytes a value of that serial type takes in the record's body; false for the two reserved types.
bool serialSize(std::uint64_t type, std::uint64_t& size)
{
    static constexpr std::uint8_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) {
        size = kFixed[type];
        return true;
    }
    if (type < 12)
        return false;
    size = (type - 12) / 2;
    return true;
}

QelStoredValue decodeValue(std::uint64_t type, const std::uint8_t* body, std::size_t size)
{
    QelStoredValue v;
    if (type == 0)
        return v;
    if (type <= 6) {
        std::uint64_t bits = (body[0] & 0x80) ? ~std::uint64_t(0) : 0;  // sign-extended, big-endian
        for (std::size_t i = 0; i < size; ++i)
            bits = (bits << 8) | body[i];
        v.kind = QelStoredValue::Kind::Integer;
        v.integer = static_cast<std::int64_t>(bits);
    } else if (type == 7) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | body[i];
        double real = 0.0;
        std::memcpy(&real, &bits, sizeof real);
        // The engine reads a stored NaN as NULL.
        if (!std::isnan(real)) {
            v.kind = QelStoredValue::Kind::Real;
            v.real = real;
        }
    } else if (type == 8 || type == 9) {
        v.kind = QelStoredValue::Kind::Integer;
        v.integer = type == 9 ? 1 : 0;
    } else {
        v.kind = type % 2 ? QelStoredValue::Kind::Text : QelStoredValue::Kind::Blob;
        v.bytes = std::string_view(reinterpret_cast<const char*>(body), size);
    }
    return v;
}

// Reads a list of pages (in any order, each at most once, each within the database) into one buffer:
// pages close to each other in the file in one read each, the few pages between them (a level's interior
// pages lie among its leaves) read along.
class PageRuns {
public:
    PageRuns(sqlite3_file* file, std::int64_t pageSize, QelTableScanBuffers& buffers)
        : m_file(file), m_pageSize(static_cast<std::size_t>(pageSize)), m_buffers(buffers)
    {
    }

    std::size_t pagesPerRead() const { return std::max<std::size_t>(1, kRunBytes / m_pageSize); }

    bool read(const std::uint32_t* pages, std::size_t count)
    {
        std::vector<std::size_t>& order = m_buffers.order;
        std::vector<std::size_t>& slot = m_buffers.slot;
        std::vector<std::uint32_t>& runs = m_buffers.runs;
        order.resize(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [pages](std::size_t a, std::size_t b) { return pages[a] < pages[b]; });
        slot.resize(count);
        runs.clear();
        std::size_t used = 0;  // pages of the buffer the runs fill
        for (std::size_t k = 0; k < count;) {
            const std::uint32_t first = pages[order[k]];
            std::uint32_t last = first;
            std::size_t end = k;
            while (end < count && pages[order[end]] - last <= kGapPages
                   && pages[order[end]] - first < pagesPerRead()) {
                last = pages[order[end]];
                slot[order[end]] = used + (last - first);
                ++end;
            }
            runs.push_back(first);
            runs.push_back(last - first + 1);
            used += last - first + 1;
            k = end;
        }
        const std::size_t bytes = used * m_pageSize;
        if (bytes > m_buffers.pagesBytes) {
            m_buffers.pages.reset();
            m_buffers.pages.reset(new std::uint8_t[bytes]);
            m_buffers.pagesBytes = bytes;
        }
        std::uint8_t* to = m_buffers.pages.get();
        for (std::size_t r = 0; r < runs.size(); r += 2) {
            const std::size_t length = runs[r + 1] * m_pageSize;
            const std::int64_t offset = (std::int64_t(runs[r]) - 1) * std::int64_t(m_pageSize);
            if (m_file->pMethods->xRead(m_file, to, static_cast<int>(length), offset) != SQLITE_OK)
                return false;
            to += length;
        }
        return true;
    }

    // The i-th page of the last read, in the order it was asked for.
    const std::uint8_t* page(std::size_t i) const { return m_buffers.pages.get() + m_buffers.slot[i] * m_pageSize; }

private:
    static constexpr std::uint32_t kGapPages = 8;

    sqlite3_file* m_file;
    std::size_t m_pageSize;
    QelTableScanBuffers& m_buffers;
};

struct Layout {
    std::uint32_t usable = 0;
    std::uint32_t maxLocal = 0;
    std::uint32_t minLocal = 0;
    std::uint32_t pageCount = 0;
};

// The pages of the table's tree, each taken once: a page that two pointers lead to (a loop, or cells
// that share one child) is a damaged tree, refused when its second pointer is met, so the list of pages
// to read never holds more pages than the database has. The pages taken are kept in a set (open
// addressing, at most half full) whose size follows the pages the scan reaches, not the pages the header
// counts: up to 2^32 - 2, which a sparse file holds on a few KB of disk.
class TreePages {
public:
    TreePages(std::uint32_t pageCount, std::vector<std::uint32_t>& slots) : m_pageCount(pageCount), m_slots(slots)
    {
        if (m_slots.size() < kFirstSlots)
            m_slots.assign(kFirstSlots, 0);
        else
            std::fill(m_slots.begin(), m_slots.end(), 0);
        sizeFor(m_slots.size());
    }

    // Page 1 holds the schema and is no page of a table's tree.
    bool take(std::uint32_t page, std::vector<std::uint32_t>& list)
    {
        if (page < 2 || page > m_pageCount)
            return false;
        if (2 * (m_taken + 1) > m_slots.size())
            grow();
        std::size_t at = slotOf(page);
        for (; m_slots[at] != 0; at = (at + 1) & m_mask) {
            if (m_slots[at] == page)
                return false;
        }
        m_slots[at] = page;
        ++m_taken;
        list.push_back(page);
        return true;
    }

private:
    static constexpr std::size_t kFirstSlots = 1024;

    void sizeFor(std::size_t slots)
    {
        m_mask = slots - 1;
        m_shift = 64 - std::countr_zero(slots);
    }

    // The high bits of a multiplicative hash: pages of a level often follow one another in the file.
    std::size_t slotOf(std::uint32_t page) const
    {
        return static_cast<std::size_t>((page * std::uint64_t(0x9E3779B97F4A7C15)) >> m_shift);
    }

    void grow()
    {
        std::vector<std::uint32_t> taken(m_slots.size() * 2, 0);
        taken.swap(m_slots);
        sizeFor(m_slots.size());
        for (const std::uint32_t page : taken) {
            if (page == 0)
                continue;
            std::size_t at = slotOf(page);
            while (m_slots[at] != 0)
                at = (at + 1) & m_mask;
            m_slots[at] = page;
        }
    }

    std::uint32_t m_pageCount;
    std::vector<std::uint32_t>& m_slots;  // 0: free (no page of a tree is 0)
    std::size_t m_taken = 0;
    std::size_t m_mask = 0;
    int m_shift = 0;
};

// Where the cells of a table page (its header of headerSize bytes) lie: in its cell content area, which
// starts after the cell pointer array, and which holds its free blocks too. False for a page whose
// header fields disagree about that (a damaged page).
struct Cells {
    std::uint32_t count = 0;
    std::uint32_t areaStart = 0;

    bool read(const std::uint8_t* page, std::uint32_t headerSize, const Layout& layout)
    {
        count = getBe16(page + 3);
        areaStart = getBe16(page + 5);
        if (areaStart == 0)
            areaStart = 65536;
        const std::uint32_t freeBlock = getBe16(page + 1);
        return headerSize + 2 * count <= areaStart && areaStart <= layout.usable
            && (freeBlock == 0 || (freeBlock >= areaStart && freeBlock <= layout.usable - 4));
    }

    // The offset of cell i, 0 when its pointer leads outside the cell content area or closer than
    // minBytes to the end of the page's usable part.
    std::uint32_t offset(const std::uint8_t* page, std::uint32_t headerSize, std::uint32_t i, std::uint32_t minBytes,
                         const Layout& layout) const
    {
        const std::uint32_t at = getBe16(page + headerSize + 2 * i);
        return at >= areaStart && at <= layout.usable - minBytes ? at : 0;
    }
};

// The scan's state between leaves: the rowid last delivered, which every later row must exceed.
struct Rows {
    const std::function<void(std::int64_t, const QelStoredValue&)>& deliver;
    bool realColumn = false;
    bool any = false;
    std::int64_t last = 0;
};

// The cells of one table leaf: rowid and the column's value of each, in order. All sizes and offsets
// are unsigned and checked against what is left of the page before they are added.
bool readLeaf(const std::uint8_t* page, const Layout& layout, int column, Rows& rows)
{
    constexpr std::uint32_t kHeader = 8;
    Cells cells;
    if (!cells.read(page, kHeader, layout))
        return false;
    const std::uint8_t* end = page + layout.usable;
    for (std::uint32_t c = 0; c < cells.count; ++c) {
        const std::uint32_t offset = cells.offset(page, kHeader, c, 1, layout);
        if (offset == 0)
            return false;
        const std::uint8_t* p = page + offset;
        const std::uint8_t* const cell = p;
        std::uint64_t payload = 0;
        std::uint64_t rowid = 0;
        // The engine reads a payload size of nine bytes otherwise than the file format says; none is ever
        // written.
        if (!readVarint(p, end, payload) || p - cell > 8 || payload > kMaxPayload || !readVarint(p, end, rowid))
            return false;
        // The part of the record kept on this page; the rest lies in overflow pages, the first of them
        // named by the four bytes after it.
        std::uint64_t local = payload;
        if (payload > layout.maxLocal) {
            local = layout.minLocal + (payload - layout.minLocal) % (layout.usable - 4);
            if (local > layout.maxLocal)
                local = layout.minLocal;
        }
        const std::uint64_t left = static_cast<std::uint64_t>(end - p);
        if (local > left)
            return false;
        if (local < payload) {
            if (left - local < 4)
                return false;
            const std::uint32_t overflow = getBe32(p + local);
            if (overflow < 2 || overflow > layout.pageCount)
                return false;
        }
        const std::uint8_t* record = p;
        std::uint64_t headerSize = 0;
        const std::uint8_t* type = record;
        if (!readVarint(type, record + local, headerSize) || headerSize > local)
            return false;
        const std::uint8_t* headerEnd = record + headerSize;
        std::uint64_t body = headerSize;  // where the next value starts; never past local
        std::uint64_t serial = 0;
        std::uint64_t size = 0;
        for (int i = 0; i <= column; ++i) {
            // A record without the column (written before the column was added) takes the column's default.
            if (type >= headerEnd || !readVarint(type, headerEnd, serial) || !serialSize(serial, size))
                return false;
            // Each value must lie in the part on this page (the column's values after it then do too).
            if (size > local - body)
                return false;
            if (i < column)
                body += size;
        }
        const auto id = static_cast<std::int64_t>(rowid);
        if (rows.any && id <= rows.last)
            return false;  // the rowids of a table ascend through its tree
        rows.any = true;
        rows.last = id;
        QelStoredValue value = decodeValue(serial, record + body, static_cast<std::size_t>(size));
        if (rows.realColumn && value.kind == QelStoredValue::Kind::Integer) {
            value.kind = QelStoredValue::Kind::Real;
            value.real = static_cast<double>(value.integer);
        }
        rows.deliver(id, value);
    }
    return true;
}

// The children of one interior table page, left to right, taken into next.
bool readInterior(const std::uint8_t* page, const Layout& layout, TreePages& tree, std::vector<std::uint32_t>& next)
{
    constexpr std::uint32_t kHeader = 12;
    Cells cells;
    // An interior page without cells is never written: the engine takes it for a damaged page.
    if (!cells.read(page, kHeader, layout) || cells.count == 0)
        return false;
    for (std::uint32_t c = 0; c < cells.count; ++c) {
        const std::uint32_t offset = cells.offset(page, kHeader, c, 5, layout);
        if (offset == 0 || !tree.take(getBe32(page + offset), next))
            return false;
    }
    return tree.take(getBe32(page + 8), next);
}

// A declared column type the engine gives REAL affinity (its rules, in their order: INT makes an integer
// column; CHAR, CLOB or TEXT a text column; BLOB or no type one without affinity; then REAL, FLOA or DOUB).
bool realAffinity(std::string type)
{
    for (char& c : type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
    if (type.empty() || has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB"))
        return false;
    return has("REAL") || has("FLOA") || has("DOUB");
}

// Where and how the engine keeps the table's rows and the column, when in a b-tree this scan reads.
struct Table {
    std::uint32_t root = 0;
    // The engine keeps whole numbers of such a column as integers and reads them as reals.
    bool realColumn = false;
};

bool findTable(sqlite3* db, const char* table, int column, Table& out)
{
    QelStatement st;
    if (!st.Prepare(db, "SELECT rootpage, (SELECT count(*) FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 0),"
                        " (SELECT count(*) FROM pragma_table_info(?1, 'main')),"
                        " (SELECT pk FROM pragma_table_info(?1, 'main') WHERE cid = ?2),"
                        " (SELECT type FROM pragma_table_info(?1, 'main') WHERE cid = ?2) FROM main.sqlite_master"
                        " WHERE type = 'table' AND name = ?1 COLLATE NOCASE")
        || !st.BindText8(1, table) || !st.BindInt(2, column) || st.Step() != SQLITE_ROW)
        return false;
    const std::int64_t root = st.ColumnInt64(0);
    // A column of the primary key may be the rowid itself, which the record keeps as NULL.
    if (st.ColumnInt64(1) != 0 || column < 0 || column >= st.ColumnInt64(2) || st.ColumnInt64(3) != 0 || root < 2
        || root > 0xFFFFFFFFLL)
        return false;
    out.root = static_cast<std::uint32_t>(root);
    out.realColumn = realAffinity(st.ColumnText8(4));
    return true;
}

// The pages of the database as the engine counts them: the header's database size where it is valid
// (not zero, and written by the program that wrote the change counter beside it), else what the file
// holds. 0 when the header claims more pages than the file has (the engine reads nothing of such a file).
std::uint32_t databasePages(const std::uint8_t* head, std::int64_t fileSize, std::int64_t pageSize)
{
    const std::int64_t filePages = fileSize / pageSize;
    const std::uint32_t headerPages = getBe32(head + 28);
    if (headerPages != 0 && std::memcmp(head + 24, head + 92, 4) == 0)
        return headerPages <= filePages ? headerPages : 0;
    return filePages <= 0xFFFFFFFFLL ? static_cast<std::uint32_t>(filePages) : 0;
}

} // namespace

std::size_t QelTableScanBuffers::bytes() const
{
    const auto held = [](const auto& list) { return list.capacity() * sizeof list[0]; };
    return pagesBytes + held(order) + held(slot) + held(runs) + held(reached) + held(level) + held(next);
}

bool QelReserveTableScanBuffers(sqlite3* db, QelTableScanBuffers& buffers)
{
    QelStatement st;
    if (!db || !st.Prepare(db, "SELECT page_size, page_count FROM pragma_page_size, pragma_page_count")
        || st.Step() != SQLITE_ROW)
        return false;
    const std::int64_t pageSize = st.ColumnInt64(0);
    const std::int64_t pageCount = st.ColumnInt64(1);
    if (pageSize < 512 || pageSize > 65536 || pageCount < 1 || pageCount > 0xFFFFFFFFLL)
        return false;
    // The header may count up to 2^32 - 2 pages of a sparse file: what is reserved here stays within what a
    // table of some million rows takes; a larger tree's scan takes the rest as it reaches its pages.
    const auto pages = static_cast<std::size_t>(std::min<std::int64_t>(pageCount, kReservedPagesAtMost));
    const std::size_t perRead = std::max<std::size_t>(1, kRunBytes / static_cast<std::size_t>(pageSize));
    // A read of that many pages takes the few pages between them along (a level's interior pages lie among
    // its leaves): a quarter more, as much as the file holds at most.
    const std::size_t bytes = std::min(pages, perRead + perRead / 4) * static_cast<std::size_t>(pageSize);
    try {
        if (bytes > buffers.pagesBytes) {
            buffers.pages.reset();
            buffers.pagesBytes = 0;
            buffers.pages.reset(new std::uint8_t[bytes]);
            buffers.pagesBytes = bytes;
        }
        // Written once here: the memory is only the program's once a byte of each of its pages has been
        // written.
        std::memset(buffers.pages.get(), 0, buffers.pagesBytes);
        const auto touch = [](auto& list, std::size_t size) {
            list.assign(size, 0);
            list.clear();
        };
        touch(buffers.order, perRead);
        touch(buffers.slot, perRead);
        touch(buffers.runs, 2 * perRead);
        touch(buffers.level, pages);
        touch(buffers.next, pages);
        // The set of pages reached, at the size a tree of that many pages fills at most half (see TreePages).
        buffers.reached.assign(std::bit_ceil(std::max<std::size_t>(1024, 2 * pages)), 0);
    } catch (const std::bad_alloc&) {
        // The scan then takes its memory as it goes.
        buffers = QelTableScanBuffers{};
        return false;
    }
    return true;
}

bool QelScanTableColumn(sqlite3* db, const char* table, int column,
                        const std::function<void(std::int64_t rowid, const QelStoredValue& value)>& row)
{
    QelTableScanBuffers buffers;
    return QelScanTableColumn(db, table, column, row, buffers);
}

bool QelScanTableColumn(sqlite3* db, const char* table, int column,
                        const std::function<void(std::int64_t rowid, const QelStoredValue& value)>& row,
                        QelTableScanBuffers& buffers)
{
    if (!db || !table)
        return false;
    Table info;
    // Only under a read transaction is the file what the engine sees (and stays so); with changes of this
    // connection not yet committed it is not.
    if (!findTable(db, table, column, info) || sqlite3_txn_state(db, "main") != SQLITE_TXN_READ)
        return false;
    const std::uint32_t root = info.root;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;

    std::uint8_t head[100];
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xRead(file, head, sizeof head, 0) != SQLITE_OK
        || file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK
        || std::memcmp(head, "SQLite format 3", 16) != 0 || getBe32(head + 56) != SQLITE_UTF8)
        return false;
    // A file in WAL mode (read and write versions 2): the engine reads the pages of the WAL's last commits
    // in place of the file's own, and this reads only the file.
    if (head[18] != 1 || head[19] != 1)
        return false;
    std::int64_t pageSize = getBe16(head + 16);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    Layout layout;
    layout.usable = static_cast<std::uint32_t>(pageSize - head[20]);
    if (layout.usable < 480)
        return false;
    layout.maxLocal = layout.usable - 35;
    layout.minLocal = (layout.usable - 12) * 32 / 255 - 23;
    layout.pageCount = databasePages(head, fileSize, pageSize);

    // Level by level from the root, each level's pages in key order; every leaf lies on the last level.
    PageRuns runs(file, pageSize, buffers);
    TreePages tree(layout.pageCount, buffers.reached);
    std::vector<std::uint32_t>& level = buffers.level;
    std::vector<std::uint32_t>& next = buffers.next;
    level.clear();
    if (!tree.take(root, level))
        return false;
    Rows rows{row, info.realColumn};
    while (!level.empty()) {
        next.clear();
        bool interior = false;
        bool leaves = false;
        for (std::size_t at = 0; at < level.size(); at += runs.pagesPerRead()) {
            const std::size_t count = std::min(runs.pagesPerRead(), level.size() - at);
            if (!runs.read(level.data() + at, count))
                return false;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* page = runs.page(i);
                const std::uint8_t kind = page[0];
                if (kind == kLeafTablePage) {
                    leaves = true;
                    // Only the root may be an empty leaf (the table without rows).
                    if (interior || (level[at + i] != root && getBe16(page + 3) == 0)
                        || !readLeaf(page, layout, column, rows))
                        return false;
                } else if (kind == kInteriorTablePage) {
                    interior = true;
                    if (leaves || !readInterior(page, layout, tree, next))
                        return false;
                } else {
                    return false;
                }
            }
        }
        level.swap(next);
    }
    return true;
}

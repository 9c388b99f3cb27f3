#include "data/CipherVfs.h"

#include "data/Codec.h"
#include "data/QelStatement.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace kelvo::cipher {
namespace {

constexpr char kVfsName[] = "kelvo-cipher";
constexpr std::uint8_t kHeaderMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr std::uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kAtomicWriteFlags = SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K |
                                  SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K |
                                  SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K | SQLITE_IOCAP_ATOMIC64K |
                                  SQLITE_IOCAP_BATCH_ATOMIC;

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
int g_realOffset = 0;

enum class Kind { Other, MainDb, Journal, Temp };

// libcrypto allocates with malloc and answers its failures: a page that it could not encipher or decipher
// fails the file operation with the error that an allocation of the layer answers (see answeringNoMemory),
// and never reaches the file, or the engine, in the wrong form.
constexpr int kCipherFailed = SQLITE_IOERR_NOMEM;

// Private temporary files (sort spills, temporary journals) are enciphered with a random key of
// their own (AES-128-CTR by file offset): they never hold plain rows on disk.
struct TempCipher {
    std::uint8_t key[16];
    std::uint8_t nonce[8];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new(); // null while libcrypto could not make one: apply tries again
    TempCipher()
    {
        sqlite3_randomness(sizeof key, key);
        sqlite3_randomness(sizeof nonce, nonce);
    }
    ~TempCipher()
    {
        EVP_CIPHER_CTX_free(ctx);
        OPENSSL_cleanse(key, sizeof key);
    }
    TempCipher(const TempCipher&) = delete;
    TempCipher& operator=(const TempCipher&) = delete;

    // XORs the keystream at [offset, offset + length) over data; false when libcrypto failed, and data then
    // holds no result (as it was, or partly XORed).
    bool apply(std::uint8_t* data, std::int64_t length, std::int64_t offset)
    {
        static FetchedCipher ctr("AES-128-CTR");
        if (length <= 0)
            return true;
        if (!ctx)
            ctx = EVP_CIPHER_CTX_new();
        const EVP_CIPHER* cipher = ctr.get();
        if (!ctx || !cipher)
            return false;
        std::uint8_t iv[16];
        std::memcpy(iv, nonce, 8);
        const auto block = static_cast<std::uint64_t>(offset / 16);
        for (int i = 0; i < 8; ++i)
            iv[8 + i] = static_cast<std::uint8_t>(block >> (56 - 8 * i));
        if (EVP_EncryptInit_ex2(ctx, cipher, key, iv, nullptr) != 1)
            return false;
        int out = 0;
        std::uint8_t skip[16] = {};
        if (offset % 16 && EVP_EncryptUpdate(ctx, skip, &out, skip, static_cast<int>(offset % 16)) != 1)
            return false;
        return EVP_EncryptUpdate(ctx, data, &out, data, static_cast<int>(length)) == 1;
    }
};

// Our part of every file opened through the layer; the default layer's file follows it.
struct ShimFile {
    sqlite3_file base; // must come first
    Kind kind = Kind::Other;
    std::shared_ptr<Codec> codec;
    const char* dbName = nullptr; // registry key of a main database
    std::string path;
    // Journal: page size from its header; the last page image read or written and the checksum
    // difference between its stored (enciphered) and plain form.
    int journalPageSize = 0;
    sqlite3_int64 lastImageOffset = -1;
    std::uint32_t lastDelta = 0;
    // The last 4-byte value read from or written to the journal and its offset (-1: none): the page
    // number of the record whose image comes next, which then need not be read back from the file.
    sqlite3_int64 numberOffset = -1;
    std::uint32_t numberValue = 0;
    std::vector<std::uint8_t> buffer;
    std::unique_ptr<TempCipher> temp;
    // Main database: whole pages the engine wrote, held back so that several are enciphered side by side
    // (a page's cipher blocks chain one after the other). They reach the file before any other call on
    // it returns, and at the latest with the sync the engine asks for after writing its pages, before
    // its commit point. What a write could not take stays held and is tried again by the next call, which
    // answers the error if it fails again, until the unlock that ends the transaction forgets it.
    // A journal holds the record being written: its page image, the checksum that follows it, and the page
    // number before it (below); the record goes out whole, enciphered, in one write when the next call on
    // the journal comes, at the latest with the next record's page number, so a journal holds one record
    // at a time. The main database writes its journal's held record before its own pages, as the engine
    // wrote it first.
    std::vector<std::uint8_t> held;
    sqlite3_int64 heldOffsets[Codec::kPagesSideBySide] = {};
    std::uint32_t heldNumbers[Codec::kPagesSideBySide] = {}; // journal: the page numbers of the images
    std::uint32_t heldChecksums[Codec::kPagesSideBySide] = {};
    bool heldChecksumSet[Codec::kPagesSideBySide] = {};
    bool heldNumberSet[Codec::kPagesSideBySide] = {}; // journal: the record's page number is held too
    // Journal: a 4-byte value (the next record's page number) held until its image comes, so that the
    // file is written in order, whole records at a time, and never grows past a gap (-1: none).
    sqlite3_int64 unwrittenOffset = -1;
    std::uint32_t unwrittenValue = 0;
    int heldCount = 0;
    int heldPageSize = 0;
    ShimFile* journal = nullptr; // main database: its open journal
    ShimFile* mainDb = nullptr;  // journal: the main database it belongs to

    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + g_realOffset); }
};

// Main databases by the name pointer the engine gave to xOpen: a journal finds the codec of its
// database through sqlite3_filename_database(), which answers that same pointer.
std::mutex g_registryMutex;
struct Registered {
    std::shared_ptr<Codec> codec;
    ShimFile* file = nullptr;
};
std::unordered_map<const char*, Registered> g_registry;

// The codec that the next main database opened on this thread takes (key given before the open).
thread_local bool t_pendingSet = false;
thread_local std::shared_ptr<Codec> t_pending;

struct PendingCodec {
    explicit PendingCodec(std::shared_ptr<Codec> codec)
    {
        t_pendingSet = true;
        t_pending = std::move(codec);
    }
    ~PendingCodec()
    {
        t_pendingSet = false;
        t_pending.reset();
    }
};

std::mutex g_hookMutex;
std::function<int(std::uint32_t)> g_rekeyHook;

// Byte offset of the engine's lock bytes (moved only by tests).
std::int64_t lockByteOffset()
{
    int pending = sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, 0);
    return pending > 0 ? pending : 0x40000000;
}

bool validPageSize(std::int64_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

std::uint32_t getBe32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Page size of a plain database header, 0 when the bytes are not one.
int headerPageSize(const std::uint8_t* head)
{
    if (std::memcmp(head, kHeaderMagic, 16) != 0)
        return 0;
    int size = (head[16] << 8) | (head[17] << 16);
    return validPageSize(size) ? size : 0;
}

// The journal checksum samples every 200th byte counted back from the end of the page.
std::uint32_t checksumSamples(const std::uint8_t* image, int pageSize)
{
    std::uint32_t sum = 0;
    for (int i = pageSize - 200; i > 0; i -= 200)
        sum += image[i];
    return sum;
}

std::shared_ptr<Codec> codecForKey(const void* key, int length)
{
    auto codec = std::make_shared<Codec>();
    if (key && length >= 1) {
        codec->isEncrypted = codec->hasReadKey = codec->hasWriteKey = true;
        codec->DeriveReadKey(static_cast<const std::uint8_t*>(key), length);
        codec->writeKey = codec->readKey;
    }
    return codec;
}

int realRead(ShimFile* f, void* out, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = f->real();
    return r->pMethods->xRead(r, out, amount, offset);
}

int realWrite(ShimFile* f, const void* in, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = f->real();
    return r->pMethods->xWrite(r, in, amount, offset);
}

sqlite3_int64 realSize(ShimFile* f)
{
    sqlite3_int64 size = 0;
    sqlite3_file* r = f->real();
    if (r->pMethods->xFileSize(r, &size) != SQLITE_OK)
        return -1;
    return size;
}

// Learns the file's page size from the first two cipher blocks of page 1 (CBC needs no page length
// to decipher a prefix). 0 when the file is too short or its header does not decipher. False, with the
// size left as it was, when the cipher failed.
bool learnPageSize(ShimFile* f)
{
    Codec& c = *f->codec;
    std::uint8_t head[32];
    if (realRead(f, head, 32, 0) != SQLITE_OK) {
        c.pageSize = 0;
        return true;
    }
    if (c.isEncrypted && c.hasReadKey && !Codec::CryptPageAes(1, false, c.readKey, head, 32, head))
        return false;
    c.pageSize = headerPageSize(head);
    return true;
}

// Deciphers the pages of buf (which holds the file from page index firstIndex on). Of a page that the
// file holds only in part, the whole cipher blocks it holds are deciphered (CBC needs no page length
// to decipher a prefix): a file cut short, or one rewritten with smaller pages than the size last
// learned, still shows its header. False when the cipher failed: buf is then not to be used.
bool decipherPages(ShimFile* f, std::uint8_t* buf, std::int64_t length, std::int64_t firstIndex, int pageSize,
                   std::int64_t fileSize)
{
    Codec& c = *f->codec;
    if (!c.hasReadKey)
        return true;
    for (std::int64_t at = 0; at + pageSize <= length; at += pageSize) {
        const std::int64_t index = firstIndex + at / pageSize;
        const std::int64_t held = std::min<std::int64_t>(pageSize, fileSize - index * pageSize) / 16 * 16;
        if (held <= 0)
            break;
        if (!c.DecryptPage(static_cast<std::uint32_t>(index + 1), buf + at, static_cast<std::size_t>(held)))
            return false;
        if (held < pageSize)
            break;
    }
    return true;
}

// The pages a file holds at most: eight, and no more than 64 KB.
int holdLimit(int pageSize)
{
    return std::max(1, std::min(Codec::kPagesSideBySide, 65536 / pageSize));
}

// Forgets the first n held pages (written), keeping the rest in order at the front.
void forgetWritten(ShimFile* f, int n)
{
    const int left = f->heldCount - n;
    if (n <= 0)
        return;
    const auto size = static_cast<std::size_t>(f->heldPageSize);
    std::memmove(f->held.data(), f->held.data() + static_cast<std::size_t>(n) * size,
                 static_cast<std::size_t>(left) * size);
    std::move(f->heldOffsets + n, f->heldOffsets + f->heldCount, f->heldOffsets);
    std::move(f->heldNumbers + n, f->heldNumbers + f->heldCount, f->heldNumbers);
    std::move(f->heldChecksums + n, f->heldChecksums + f->heldCount, f->heldChecksums);
    std::move(f->heldChecksumSet + n, f->heldChecksumSet + f->heldCount, f->heldChecksumSet);
    std::move(f->heldNumberSet + n, f->heldNumberSet + f->heldCount, f->heldNumberSet);
    f->heldCount = left;
}

// Writes what is held, a database's pages enciphered side by side or a journal's record (a main database
// writes its journal's first), and answers the first error of these writes. What a failed write left
// unwritten stays held for the next attempt, and while a journal keeps a record its database writes none of
// its own pages: a page reaches the file only after its old image reached the journal.
int flushHeld(ShimFile* f)
{
    int rc = SQLITE_OK;
    if (f->journal)
        rc = flushHeld(f->journal);
    const int count = f->heldCount;
    if (rc == SQLITE_OK && count > 0) {
        const bool journal = f->kind == Kind::Journal;
        const int pageSize = f->heldPageSize;
        const auto size = static_cast<std::size_t>(pageSize);
        // A journal record is page number, image and checksum: each enciphered image lands between the
        // two, so that a whole record goes out in one write.
        const std::size_t stride = journal ? size + 8 : size;
        f->buffer.resize(static_cast<std::size_t>(count) * stride);
        std::uint32_t numbers[Codec::kPagesSideBySide];
        const std::uint8_t* plain[Codec::kPagesSideBySide];
        std::uint8_t* enciphered[Codec::kPagesSideBySide];
        for (int i = 0; i < count; ++i) {
            numbers[i] = journal ? f->heldNumbers[i] : static_cast<std::uint32_t>(f->heldOffsets[i] / pageSize + 1);
            plain[i] = f->held.data() + static_cast<std::size_t>(i) * size;
            enciphered[i] = f->buffer.data() + static_cast<std::size_t>(i) * stride + (journal ? 4 : 0);
        }
        // Journal images go under the read key, as the file's pages stood. When the cipher fails, every page
        // stays held and none is written.
        if (!f->codec->EncryptPagesTo(numbers, plain, size, enciphered, count, journal))
            return kCipherFailed;
        const auto writeOne = [&](int i) {
            if (!journal)
                return realWrite(f, enciphered[i], pageSize, f->heldOffsets[i]);
            // The stored checksum covers the enciphered image; the engine's covers the plain one.
            const std::uint32_t delta = checksumSamples(enciphered[i], pageSize) - checksumSamples(plain[i], pageSize);
            const sqlite3_int64 offset = f->heldOffsets[i];
            if (f->heldNumberSet[i] && f->heldChecksumSet[i]) {
                putBe32(enciphered[i] - 4, f->heldNumbers[i]);
                putBe32(enciphered[i] + pageSize, f->heldChecksums[i] + delta);
                return realWrite(f, enciphered[i] - 4, pageSize + 8, offset - 4);
            }
            int written = SQLITE_OK;
            std::uint8_t v[4];
            if (f->heldNumberSet[i]) {
                putBe32(v, f->heldNumbers[i]);
                written = realWrite(f, v, 4, offset - 4);
            }
            if (written == SQLITE_OK)
                written = realWrite(f, enciphered[i], pageSize, offset);
            if (written == SQLITE_OK && f->heldChecksumSet[i]) {
                putBe32(v, f->heldChecksums[i] + delta);
                written = realWrite(f, v, 4, offset + pageSize);
            } else if (written == SQLITE_OK) {
                f->lastImageOffset = offset;
                f->lastDelta = delta;
            }
            return written;
        };
        int done = 0;
        while (done < count && (rc = writeOne(done)) == SQLITE_OK)
            ++done;
        forgetWritten(f, done);
    }
    if (rc == SQLITE_OK && f->unwrittenOffset >= 0) {
        std::uint8_t v[4];
        putBe32(v, f->unwrittenValue);
        rc = realWrite(f, v, 4, f->unwrittenOffset);
        if (rc == SQLITE_OK)
            f->unwrittenOffset = -1;
    }
    return rc;
}

// No exception may pass through the engine's C frames: an allocation that fails in the layer (held pages,
// cipher buffers, the codec's tables) answers the engine's out-of-memory error for I/O instead. The calls of
// the layer's own interface answer the engine's plain out-of-memory error the same way.
template <typename Call>
int answeringNoMemory(Call&& call, int noMemory = SQLITE_IOERR_NOMEM)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return noMemory;
    }
}

// Forgets everything a database (and its journal) or a journal holds.
void forgetHeld(ShimFile* f)
{
    f->heldCount = 0;
    f->unwrittenOffset = -1;
    if (f->journal)
        forgetHeld(f->journal);
}

// For the calls whose answer the engine does not look at: what fails stays held for the next call.
void flushHeldForLater(ShimFile* f)
{
    answeringNoMemory([f] { return flushHeld(f); });
}

int mainRead(ShimFile* f, void* out, int amount, sqlite3_int64 offset)
{
    if (const int rc = flushHeld(f); rc != SQLITE_OK)
        return rc;
    Codec& c = *f->codec;
    if (!c.isEncrypted)
        return realRead(f, out, amount, offset);
    // The page size is learned once, not again for the header read that opens every statement. Another
    // program may rewrite the file with pages of another size (its own VACUUM): the engine, which reads
    // the header afresh, then reads whole pages of the new size, and the size is learned again.
    if ((c.pageSize == 0 || (amount != c.pageSize && validPageSize(amount) && offset % amount == 0)) &&
        !learnPageSize(f))
        return kCipherFailed;
    int pageSize = c.pageSize;
    if (pageSize == 0)
        pageSize = (validPageSize(amount) && offset % amount == 0) ? amount : 1024;

    const std::int64_t firstIndex = offset / pageSize;
    const std::int64_t lastIndex = (offset + amount - 1) / pageSize;
    const std::int64_t spanStart = firstIndex * pageSize;
    const std::int64_t span = (lastIndex - firstIndex + 1) * pageSize;
    const bool direct = spanStart == offset && span == amount;
    std::uint8_t* buf = static_cast<std::uint8_t*>(out);
    if (!direct) {
        f->buffer.resize(static_cast<std::size_t>(span));
        buf = f->buffer.data();
    }
    int rc = realRead(f, buf, static_cast<int>(span), spanStart);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    std::int64_t fileSize = spanStart + span;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        fileSize = realSize(f);
        if (fileSize < 0)
            return SQLITE_IOERR_READ;
    }
    if (!decipherPages(f, buf, span, firstIndex, pageSize, fileSize)) {
        // The engine's buffer may hold the file's bytes as they are on disk: it gets zeros instead.
        std::memset(out, 0, static_cast<std::size_t>(amount));
        return kCipherFailed;
    }
    if (!direct)
        std::memcpy(out, buf + (offset - spanStart), static_cast<std::size_t>(amount));
    if (offset + amount > fileSize) {
        // Bytes past the end read as zeros.
        const std::int64_t valid = fileSize > offset ? fileSize - offset : 0;
        std::memset(static_cast<std::uint8_t*>(out) + valid, 0, static_cast<std::size_t>(amount - valid));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int mainWrite(ShimFile* f, const void* in, int amount, sqlite3_int64 offset)
{
    Codec& c = *f->codec;
    const auto* src = static_cast<const std::uint8_t*>(in);
    if (offset == 0 && amount >= 100 && std::memcmp(src, kHeaderMagic, 16) == 0) {
        // A header announcing WAL (read and write versions 2): the siblings cannot read such a file.
        if (src[18] == 2 || src[19] == 2)
            return SQLITE_IOERR_WRITE;
        if (c.isEncrypted) {
            const int size = headerPageSize(src);
            if (size)
                c.pageSize = size;
        }
    }
    if (c.isEncrypted && c.hasWriteKey && c.pageSize > 0 && amount == c.pageSize && offset % amount == 0) {
        // A whole page: held until a few more have come.
        const int limit = holdLimit(amount);
        // Pages of another size, or a full set that an earlier flush could not write, go out first.
        if (f->heldCount > 0 && (f->heldPageSize != amount || f->heldCount >= limit)) {
            if (const int rc = flushHeld(f); rc != SQLITE_OK)
                return rc;
        }
        f->held.resize(static_cast<std::size_t>(limit) * static_cast<std::size_t>(amount));
        std::memcpy(f->held.data() + static_cast<std::size_t>(f->heldCount) * static_cast<std::size_t>(amount), src,
                    static_cast<std::size_t>(amount));
        f->heldOffsets[f->heldCount++] = offset;
        f->heldPageSize = amount;
        return f->heldCount == limit ? flushHeld(f) : SQLITE_OK;
    }
    if (const int rc = flushHeld(f); rc != SQLITE_OK)
        return rc;
    if (!c.isEncrypted || !c.hasWriteKey)
        return realWrite(f, in, amount, offset);

    int pageSize = c.pageSize;
    if (pageSize == 0 || offset % pageSize != 0 || amount % pageSize != 0) {
        if (validPageSize(amount) && offset % amount == 0)
            pageSize = amount;
        else if (pageSize == 0)
            pageSize = 1024;
    }
    const std::int64_t firstIndex = offset / pageSize;
    const std::int64_t lastIndex = (offset + amount - 1) / pageSize;
    const std::int64_t spanStart = firstIndex * pageSize;
    const std::int64_t span = (lastIndex - firstIndex + 1) * pageSize;
    f->buffer.resize(static_cast<std::size_t>(span));
    std::uint8_t* buf = f->buffer.data();
    if (spanStart != offset || span != amount) {
        // Part of a page: read, decipher, patch.
        int rc = realRead(f, buf, static_cast<int>(span), spanStart);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return rc;
        const std::int64_t fileSize = rc == SQLITE_OK ? spanStart + span : realSize(f);
        if (!decipherPages(f, buf, span, firstIndex, pageSize, fileSize))
            return kCipherFailed;
    }
    // Whole pages are enciphered from the engine's buffer straight into ours.
    const std::uint8_t* plain = src;
    if (spanStart != offset || span != amount) {
        std::memcpy(buf + (offset - spanStart), src, static_cast<std::size_t>(amount));
        plain = buf;
    }
    for (std::int64_t at = 0; at < span; at += pageSize) {
        if (!c.EncryptPageTo(static_cast<std::uint32_t>(firstIndex + at / pageSize + 1), plain + at,
                             static_cast<std::size_t>(pageSize), buf + at))
            return kCipherFailed;
    }
    return realWrite(f, buf, static_cast<int>(span), spanStart);
}

// Journal records are: page number (4 bytes), page image, checksum (4 bytes). Headers and records
// start on 8-byte boundaries, so a page image is the only access of one page's length at an offset
// of 4 modulo 8.
int journalPageSize(ShimFile* f)
{
    if (f->journalPageSize == 0) {
        std::uint8_t v[4];
        if (realRead(f, v, 4, 24) == SQLITE_OK && validPageSize(getBe32(v)))
            f->journalPageSize = static_cast<int>(getBe32(v));
    }
    return f->journalPageSize;
}

bool journalKeyed(ShimFile* f)
{
    return f->codec && f->codec->isEncrypted && f->codec->hasReadKey;
}

bool isImageAccess(ShimFile* f, int amount, sqlite3_int64 offset)
{
    return offset >= 32 && offset % 8 == 4 && amount == journalPageSize(f);
}

// Keeps what a successful 4-byte access put in or found at offset; any other access forgets it.
void noteNumber(ShimFile* f, int rc, const void* data, int amount, sqlite3_int64 offset)
{
    if (rc == SQLITE_OK && amount == 4) {
        f->numberOffset = offset;
        f->numberValue = getBe32(static_cast<const std::uint8_t*>(data));
    } else {
        f->numberOffset = -1;
    }
}

bool recordPageNumber(ShimFile* f, sqlite3_int64 imageOffset, std::uint32_t& pageNumber)
{
    if (f->numberOffset >= 0 && f->numberOffset == imageOffset - 4) {
        pageNumber = f->numberValue;
    } else {
        std::uint8_t v[4];
        if (realRead(f, v, 4, imageOffset - 4) != SQLITE_OK)
            return false;
        pageNumber = getBe32(v);
    }
    // The lock-byte page number marks the name of a super-journal, never a page image.
    const int pageSize = f->journalPageSize;
    return pageNumber != 0 && pageNumber != static_cast<std::uint32_t>(lockByteOffset() / pageSize + 1);
}

int journalRead(ShimFile* f, void* out, int amount, sqlite3_int64 offset)
{
    if (const int held = flushHeld(f); held != SQLITE_OK)
        return held;
    int rc = realRead(f, out, amount, offset);
    if (rc != SQLITE_OK || !journalKeyed(f)) {
        f->numberOffset = -1;
        return rc;
    }
    auto* buf = static_cast<std::uint8_t*>(out);
    if (amount == 4 && f->lastImageOffset >= 0 && offset == f->lastImageOffset + f->journalPageSize) {
        // The stored checksum covers the enciphered image; the engine checks it over the plain one.
        putBe32(buf, getBe32(buf) + f->lastDelta);
        f->lastImageOffset = -1;
        return rc;
    }
    std::uint32_t pageNumber = 0;
    if (isImageAccess(f, amount, offset) && recordPageNumber(f, offset, pageNumber)) {
        const std::uint32_t stored = checksumSamples(buf, amount);
        if (!f->codec->DecryptPage(pageNumber, buf, static_cast<std::size_t>(amount))) {
            std::memset(buf, 0, static_cast<std::size_t>(amount));
            f->numberOffset = -1;
            return kCipherFailed;
        }
        f->lastDelta = checksumSamples(buf, amount) - stored;
        f->lastImageOffset = offset;
    }
    noteNumber(f, rc, buf, amount, offset);
    return rc;
}

int journalWrite(ShimFile* f, const void* in, int amount, sqlite3_int64 offset)
{
    const auto* src = static_cast<const std::uint8_t*>(in);
    if (offset == 0 && amount >= 28 && std::memcmp(src, kJournalMagic, 8) == 0) {
        const std::uint32_t size = getBe32(src + 24);
        f->journalPageSize = validPageSize(size) ? static_cast<int>(size) : 0;
    }
    if (!journalKeyed(f)) {
        f->numberOffset = -1;
        return realWrite(f, in, amount, offset);
    }
    const int last = f->heldCount - 1;
    if (amount == 4 && last >= 0 && offset == f->heldOffsets[last] + f->heldPageSize && !f->heldChecksumSet[last]) {
        // The checksum of the held image: held with it, and the record goes out with the next call (a file
        // that holds a single page, of 64 KB, writes it now).
        f->heldChecksums[last] = getBe32(src);
        f->heldChecksumSet[last] = true;
        f->numberOffset = -1;
        return f->heldCount == holdLimit(f->heldPageSize) ? flushHeld(f) : SQLITE_OK;
    }
    if (amount == 4 && f->lastImageOffset >= 0 && offset == f->lastImageOffset + f->journalPageSize) {
        std::uint8_t v[4];
        putBe32(v, getBe32(src) + f->lastDelta);
        f->lastImageOffset = -1;
        f->numberOffset = -1;
        return realWrite(f, v, 4, offset);
    }
    std::uint32_t pageNumber = 0;
    if (isImageAccess(f, amount, offset) && recordPageNumber(f, offset, pageNumber)) {
        f->numberOffset = -1;
        // The page number just held belongs to this image.
        const bool numberHeld = f->unwrittenOffset == offset - 4;
        if (numberHeld)
            f->unwrittenOffset = -1;
        if (f->unwrittenOffset >= 0 ||
            (f->heldCount > 0 && (f->heldPageSize != amount || f->heldCount == holdLimit(f->heldPageSize)))) {
            if (const int rc = flushHeld(f); rc != SQLITE_OK)
                return rc;
        }
        f->held.resize(static_cast<std::size_t>(holdLimit(amount)) * static_cast<std::size_t>(amount));
        const int at = f->heldCount++;
        std::memcpy(f->held.data() + static_cast<std::size_t>(at) * static_cast<std::size_t>(amount), src,
                    static_cast<std::size_t>(amount));
        f->heldOffsets[at] = offset;
        f->heldNumbers[at] = pageNumber;
        f->heldNumberSet[at] = numberHeld;
        f->heldChecksumSet[at] = false;
        f->heldPageSize = amount;
        f->lastImageOffset = -1;
        return SQLITE_OK;
    }
    // Anything else, the page number of the next record included, first writes the record held. A 4-byte
    // value at the start of a record (that page number) is then held itself, until its image comes.
    if (const int rc = flushHeld(f); rc != SQLITE_OK)
        return rc;
    if (amount == 4 && offset % 8 == 0 && offset >= 32) {
        f->unwrittenOffset = offset;
        f->unwrittenValue = getBe32(src);
        noteNumber(f, SQLITE_OK, in, amount, offset);
        return SQLITE_OK;
    }
    const int rc = realWrite(f, in, amount, offset);
    noteNumber(f, rc, in, amount, offset);
    return rc;
}

int tempRead(ShimFile* f, void* out, int amount, sqlite3_int64 offset)
{
    const int rc = realRead(f, out, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    std::int64_t valid = amount;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        const std::int64_t size = realSize(f);
        valid = size > offset ? std::min<std::int64_t>(amount, size - offset) : 0;
    }
    if (!f->temp->apply(static_cast<std::uint8_t*>(out), valid, offset)) {
        std::memset(out, 0, static_cast<std::size_t>(amount));
        return kCipherFailed;
    }
    return rc;
}

int tempWrite(ShimFile* f, const void* in, int amount, sqlite3_int64 offset)
{
    const auto* src = static_cast<const std::uint8_t*>(in);
    f->buffer.assign(src, src + amount);
    if (!f->temp->apply(f->buffer.data(), amount, offset))
        return kCipherFailed;
    return realWrite(f, f->buffer.data(), amount, offset);
}

// ---- io methods ----

ShimFile* shim(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file);
}

int xClose(sqlite3_file* file)
{
    ShimFile* f = shim(file);
    const int flushed = answeringNoMemory([f] { return flushHeld(f); });
    if (flushed != SQLITE_OK && f->mainDb && (f->heldCount > 0 || f->unwrittenOffset >= 0)) {
        // Journal records that could not be written go with the journal: the database's held pages, whose
        // old images they may be, must never reach the file, or the rollback could not undo them.
        forgetHeld(f->mainDb);
    }
    if (f->journal)
        f->journal->mainDb = nullptr;
    if (f->mainDb)
        f->mainDb->journal = nullptr;
    sqlite3_file* r = f->real();
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    if (f->kind == Kind::MainDb && f->dbName) {
        std::lock_guard lock(g_registryMutex);
        g_registry.erase(f->dbName);
    }
    f->~ShimFile();
    return rc;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    ShimFile* f = shim(file);
    return answeringNoMemory([&] {
        switch (f->kind) {
        case Kind::MainDb: return mainRead(f, out, amount, offset);
        case Kind::Journal: return journalRead(f, out, amount, offset);
        case Kind::Temp: return tempRead(f, out, amount, offset);
        default: return realRead(f, out, amount, offset);
        }
    });
}

int xWrite(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset)
{
    ShimFile* f = shim(file);
    return answeringNoMemory([&] {
        switch (f->kind) {
        case Kind::MainDb: return mainWrite(f, in, amount, offset);
        case Kind::Journal: return journalWrite(f, in, amount, offset);
        case Kind::Temp: return tempWrite(f, in, amount, offset);
        default: return realWrite(f, in, amount, offset);
        }
    });
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    ShimFile* f = shim(file);
    if (const int rc = answeringNoMemory([f] { return flushHeld(f); }); rc != SQLITE_OK)
        return rc;
    if (f->kind == Kind::Journal) {
        f->numberOffset = -1;
        if (size == 0)
            f->journalPageSize = 0;
    }
    sqlite3_file* r = f->real();
    return r->pMethods->xTruncate(r, size);
}

int xSync(sqlite3_file* file, int flags)
{
    ShimFile* f = shim(file);
    if (const int rc = answeringNoMemory([f] { return flushHeld(f); }); rc != SQLITE_OK)
        return rc;
    sqlite3_file* r = f->real();
    return r->pMethods->xSync(r, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    ShimFile* f = shim(file);
    if (const int rc = answeringNoMemory([f] { return flushHeld(f); }); rc != SQLITE_OK)
        return rc;
    sqlite3_file* r = f->real();
    return r->pMethods->xFileSize(r, size);
}

int xLock(sqlite3_file* file, int level)
{
    sqlite3_file* r = shim(file)->real();
    return r->pMethods->xLock(r, level);
}

int xUnlock(sqlite3_file* file, int level)
{
    ShimFile* f = shim(file);
    if (answeringNoMemory([f] { return flushHeld(f); }) != SQLITE_OK) {
        // The transaction is over and the lock goes: what cannot be written now must never be. The engine saw
        // these writes fail, and its journal undoes what of them reached the file.
        forgetHeld(f);
    }
    sqlite3_file* r = f->real();
    return r->pMethods->xUnlock(r, level);
}

int xCheckReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* r = shim(file)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}

bool pragmaValueIs(const char* value, std::initializer_list<const char*> allowed)
{
    for (const char* a : allowed)
        if (strcasecmp(value, a) == 0)
            return true;
    return false;
}

int fileControl(ShimFile* f, int op, void* arg)
{
    // The engine announces here the sync of the pages it has written (even when it then leaves the sync
    // out): held pages go to the file now, and an error is the sync's.
    if (op == SQLITE_FCNTL_SYNC) {
        if (const int rc = flushHeld(f); rc != SQLITE_OK)
            return rc;
    } else {
        flushHeldForLater(f);
    }
    if (f->kind == Kind::MainDb) {
        if (op == SQLITE_FCNTL_PRAGMA) {
            char** a = static_cast<char**>(arg);
            const char* name = a[1];
            const char* value = a[2];
            if (name && value && strcasecmp(name, "journal_mode") == 0 && !pragmaValueIs(value, {"delete"})) {
                a[0] = sqlite3_mprintf("journal_mode=%s is refused: the shared database keeps a rollback journal",
                                       value);
                return SQLITE_ERROR;
            }
            if (name && value && strcasecmp(name, "page_size") == 0 && f->codec->isEncrypted && realSize(f) > 0) {
                // A new page size would come in through pages of the old size enciphered as such: the
                // page size of an enciphered file is fixed once it has pages.
                if (!learnPageSize(f))
                    return kCipherFailed;
                if (std::atoi(value) != f->codec->pageSize) {
                    a[0] = sqlite3_mprintf("page_size cannot change on an enciphered database file");
                    return SQLITE_ERROR;
                }
            }
            if (name && value && strcasecmp(name, "temp_store") == 0 && !pragmaValueIs(value, {"memory", "2"})) {
                a[0] = sqlite3_mprintf("temp_store=%s is refused: temporary data stays in memory", value);
                return SQLITE_ERROR;
            }
        } else if (op == SQLITE_FCNTL_MMAP_SIZE) {
            *static_cast<sqlite3_int64*>(arg) = 0;
            return SQLITE_OK;
        }
    }
    sqlite3_file* r = f->real();
    return r->pMethods->xFileControl(r, op, arg);
}

int xFileControl(sqlite3_file* file, int op, void* arg)
{
    ShimFile* f = shim(file);
    return answeringNoMemory([&] { return fileControl(f, op, arg); });
}

int xSectorSize(sqlite3_file* file)
{
    sqlite3_file* r = shim(file)->real();
    return r->pMethods->xSectorSize(r);
}

int xDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* r = shim(file)->real();
    return r->pMethods->xDeviceCharacteristics(r) & ~kAtomicWriteFlags;
}

// Version 1: no shared memory (so no WAL index) and no memory-mapped reads.
const sqlite3_io_methods kMethods = {
    1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// ---- vfs methods ----

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    file->pMethods = nullptr;
    if (flags & SQLITE_OPEN_WAL)
        return SQLITE_CANTOPEN;
    auto* f = new (file) ShimFile();
    f->base.pMethods = nullptr;
    sqlite3_file* r = f->real();
    r->pMethods = nullptr;
    int rc = g_base->xOpen(g_base, name, r, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (r->pMethods)
            r->pMethods->xClose(r);
        f->~ShimFile();
        file->pMethods = nullptr;
        return rc;
    }
    try {
        if (flags & SQLITE_OPEN_MAIN_DB) {
            f->kind = Kind::MainDb;
            f->codec = t_pendingSet && t_pending ? t_pending : std::make_shared<Codec>();
            t_pendingSet = false;
            t_pending.reset();
            f->path = name ? name : "";
            if (name) {
                f->dbName = name;
                std::lock_guard lock(g_registryMutex);
                g_registry[name] = {f->codec, f};
            }
        } else if (flags & (SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_DB |
                            SQLITE_OPEN_TRANSIENT_DB)) {
            f->kind = Kind::Temp;
            f->temp = std::make_unique<TempCipher>();
        } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name) {
            f->kind = Kind::Journal;
            std::lock_guard lock(g_registryMutex);
            auto it = g_registry.find(sqlite3_filename_database(name));
            if (it != g_registry.end()) {
                f->codec = it->second.codec;
                // Journal and database belong to one connection, which the engine serialises.
                f->mainDb = it->second.file;
                f->mainDb->journal = f;
            }
        }
    } catch (const std::bad_alloc&) {
        // Nothing may pass through the engine's frames (see answeringNoMemory).
        r->pMethods->xClose(r);
        f->~ShimFile();
        file->pMethods = nullptr;
        return SQLITE_IOERR_NOMEM;
    }
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_base->xAccess(g_base, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_base->xFullPathname(g_base, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}
void vfsDlError(sqlite3_vfs*, int n, char* out)
{
    g_base->xDlError(g_base, n, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle)
{
    g_base->xDlClose(g_base, handle);
}
int vfsRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_base->xRandomness(g_base, n, out);
}
int vfsSleep(sqlite3_vfs*, int us)
{
    return g_base->xSleep(g_base, us);
}
int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    return g_base->xCurrentTime(g_base, out);
}
int vfsGetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}

void registerVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        g_base = sqlite3_vfs_find(nullptr);
        g_realOffset = static_cast<int>((sizeof(ShimFile) + 15) / 16 * 16);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = g_realOffset + g_base->szOsFile;
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = kVfsName;
        g_vfs.xOpen = vfsOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        sqlite3_vfs_register(&g_vfs, 0);
    });
}

ShimFile* mainFile(sqlite3* db, const char* schema = "main")
{
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file)
        return nullptr;
    if (file->pMethods != &kMethods)
        return nullptr;
    ShimFile* f = shim(file);
    return f->kind == Kind::MainDb ? f : nullptr;
}

// ---- re-key ----

struct OwnedFile {
    std::vector<char> storage;
    sqlite3_file* file = nullptr;
    bool open = false;
    ~OwnedFile()
    {
        if (open)
            file->pMethods->xClose(file);
    }
    int close()
    {
        int rc = SQLITE_OK;
        if (open)
            rc = file->pMethods->xClose(file);
        open = false;
        return rc;
    }
};

// Rewrites every page of f's file (except the lock-byte page) under the new key, protected by a
// rollback journal of our own making in the engine's format: the old page images as they are on disk,
// with checksums over those images. The caller holds the exclusive lock. What the rewrite allocates is
// allocated before the journal is opened; an allocation of the cipher that fails while the pages are
// rewritten rolls them back from the journal like any other error.
int rewritePages(ShimFile* f, bool toKey, const Codec::Key& newKey)
{
    Codec& c = *f->codec;
    const std::int64_t fileSize = realSize(f);
    if (fileSize < 0)
        return SQLITE_IOERR_FSTAT;
    if (fileSize == 0)
        return SQLITE_OK;
    if (!learnPageSize(f))
        return kCipherFailed;
    const int pageSize = c.pageSize;
    if (pageSize == 0)
        return SQLITE_NOTADB;
    const std::uint32_t pageCount = static_cast<std::uint32_t>(fileSize / pageSize);
    const std::uint32_t lockPage = static_cast<std::uint32_t>(lockByteOffset() / pageSize + 1);
    std::function<int(std::uint32_t)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_rekeyHook;
    }

    sqlite3_file* db = f->real();
    const int sector = (db->pMethods->xDeviceCharacteristics(db) & SQLITE_IOCAP_POWERSAFE_OVERWRITE)
                           ? 512
                           : std::min(65536, std::max(512, db->pMethods->xSectorSize(db)));
    const std::string journalPath = f->path + "-journal";
    OwnedFile journal;
    journal.storage.resize(static_cast<std::size_t>(g_base->szOsFile));
    journal.file = reinterpret_cast<sqlite3_file*>(journal.storage.data());
    journal.file->pMethods = nullptr;
    std::vector<std::uint8_t> header(static_cast<std::size_t>(sector), 0);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(pageSize) + 8);
    std::vector<std::uint8_t> page(static_cast<std::size_t>(pageSize));
    int outFlags = 0;
    int rc = g_base->xOpen(g_base, journalPath.c_str(), journal.file,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL, &outFlags);
    if (rc != SQLITE_OK) {
        if (journal.file->pMethods)
            journal.file->pMethods->xClose(journal.file);
        return rc;
    }
    journal.open = true;
    sqlite3_file* j = journal.file;

    std::uint32_t checksumInit = 0;
    sqlite3_randomness(sizeof checksumInit, &checksumInit);
    std::memcpy(header.data(), kJournalMagic, 8);
    putBe32(&header[8], 0); // no record counts until all are on disk
    putBe32(&header[12], checksumInit);
    putBe32(&header[16], pageCount);
    putBe32(&header[20], static_cast<std::uint32_t>(sector));
    putBe32(&header[24], static_cast<std::uint32_t>(pageSize));
    rc = j->pMethods->xTruncate(j, 0);
    if (rc == SQLITE_OK)
        rc = j->pMethods->xWrite(j, header.data(), sector, 0);

    std::uint32_t records = 0;
    sqlite3_int64 at = sector;
    for (std::uint32_t page = 1; rc == SQLITE_OK && page <= pageCount; ++page) {
        if (page == lockPage)
            continue;
        putBe32(record.data(), page);
        rc = realRead(f, record.data() + 4, pageSize, sqlite3_int64(page - 1) * pageSize);
        if (rc != SQLITE_OK)
            break;
        putBe32(record.data() + 4 + pageSize, checksumInit + checksumSamples(record.data() + 4, pageSize));
        rc = j->pMethods->xWrite(j, record.data(), pageSize + 8, at);
        at += pageSize + 8;
        ++records;
    }
    if (rc == SQLITE_OK)
        rc = j->pMethods->xSync(j, SQLITE_SYNC_NORMAL);
    if (rc == SQLITE_OK) {
        std::uint8_t count[4];
        putBe32(count, records);
        rc = j->pMethods->xWrite(j, count, 4, 8);
    }
    if (rc == SQLITE_OK)
        rc = j->pMethods->xSync(j, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) {
        // Nothing of the database was touched yet.
        journal.close();
        g_base->xDelete(g_base, journalPath.c_str(), 0);
        return rc;
    }

    // From here on a crash leaves a hot journal that restores every page under the old key.
    for (std::uint32_t n = 1; rc == SQLITE_OK && n <= pageCount; ++n) {
        if (n == lockPage)
            continue;
        if (hook && (rc = hook(n)) != SQLITE_OK)
            break;
        const sqlite3_int64 offset = sqlite3_int64(n - 1) * pageSize;
        rc = realRead(f, page.data(), pageSize, offset);
        if (rc != SQLITE_OK)
            break;
        rc = answeringNoMemory([&] {
            if (c.isEncrypted && c.hasReadKey && !c.DecryptPage(n, page.data(), page.size()))
                return kCipherFailed;
            if (n == 1) {
                // A new change counter tells other connections that their cached pages are stale.
                const std::uint32_t counter = getBe32(&page[24]) + 1;
                putBe32(&page[24], counter);
                putBe32(&page[92], counter);
            }
            if (toKey && !Codec::CryptPageAes(n, true, newKey, page.data(), page.size(), page.data()))
                return kCipherFailed;
            return SQLITE_OK;
        });
        if (rc == SQLITE_OK)
            rc = realWrite(f, page.data(), pageSize, offset);
    }
    if (rc == SQLITE_OK)
        rc = db->pMethods->xSync(db, SQLITE_SYNC_NORMAL);
    if (rc == SQLITE_OK) {
        journal.close();
        rc = g_base->xDelete(g_base, journalPath.c_str(), 1); // the commit point
        if (rc == SQLITE_OK)
            return SQLITE_OK;
        int outFlags2 = 0;
        if (g_base->xOpen(g_base, journalPath.c_str(), journal.file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_JOURNAL,
                          &outFlags2) != SQLITE_OK) {
            if (journal.file->pMethods)
                journal.file->pMethods->xClose(journal.file);
            return rc; // left hot: the next lock rolls it back
        }
        journal.open = true;
    }

    // Roll back from our journal.
    int playback = SQLITE_OK;
    at = sector;
    for (std::uint32_t r = 0; playback == SQLITE_OK && r < records; ++r, at += pageSize + 8) {
        playback = j->pMethods->xRead(j, record.data(), pageSize + 8, at);
        if (playback == SQLITE_OK)
            playback = realWrite(f, record.data() + 4, pageSize,
                                 sqlite3_int64(getBe32(record.data()) - 1) * pageSize);
    }
    if (playback == SQLITE_OK)
        playback = db->pMethods->xSync(db, SQLITE_SYNC_NORMAL);
    journal.close();
    if (playback == SQLITE_OK)
        g_base->xDelete(g_base, journalPath.c_str(), 1);
    return rc;
}

} // namespace

const char* CipherVfsName()
{
    registerVfs();
    return kVfsName;
}

std::string LiteralPath(const char* path)
{
    std::string p = path ? path : "";
    if (p.rfind("file:", 0) == 0 || p == ":memory:")
        return "./" + p;
    return p;
}

int OpenDatabase(const char* path, sqlite3** db, const void* key, int length)
{
    registerVfs();
    *db = nullptr;
    // The name and the codec are made before the engine opens anything: without memory for them there is
    // no connection.
    return answeringNoMemory([&] {
        const std::string literal = LiteralPath(path);
        int rc;
        {
            PendingCodec pending(codecForKey(key, length));
            rc = sqlite3_open_v2(literal.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kVfsName);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(*db, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
        return rc;
    }, SQLITE_NOMEM);
}

bool IsEncrypted(sqlite3* db)
{
    ShimFile* f = mainFile(db);
    return f && f->codec->isEncrypted;
}

int Attach(sqlite3* db, const char* file, const char* alias, const void* key, int length)
{
    if (!db || !file || !alias)
        return SQLITE_MISUSE;
    // The codec and the texts are made before the statement: without memory for them nothing is attached.
    return answeringNoMemory([&] {
        std::shared_ptr<Codec> codec;
        if (key && length >= 1) {
            codec = codecForKey(key, length);
        } else {
            codec = std::make_shared<Codec>();
            ShimFile* main = mainFile(db);
            if (length < 0 && main && main->codec->isEncrypted)
                codec->CloneFrom(*main->codec);
        }
        const std::string sql = "ATTACH DATABASE ?1 AS " + QelQuotedIdentifier(alias);
        const std::string literal = LiteralPath(file);
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        sqlite3_bind_text(stmt, 1, literal.c_str(), -1, SQLITE_TRANSIENT);
        {
            PendingCodec pending(codec);
            rc = sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }, SQLITE_NOMEM);
}

int Rekey(sqlite3* db, const void* key, int length)
{
    ShimFile* f = mainFile(db);
    if (!f)
        return SQLITE_MISUSE;
    Codec& c = *f->codec;
    const bool toKey = key && length > 0;
    if (!toKey && !c.isEncrypted)
        return SQLITE_OK;
    Codec::Key newKey = toKey ? Codec::DeriveKey(static_cast<const std::uint8_t*>(key), length) : Codec::Key{};

    int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = answeringNoMemory([&] {
            const int flushed = flushHeld(f);
            return flushed == SQLITE_OK ? rewritePages(f, toKey, newKey) : flushed;
        }, SQLITE_NOMEM);
        if (rc == SQLITE_OK) {
            c.SetFileKey(toKey ? &newKey : nullptr);
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
    }
    OPENSSL_cleanse(newKey.data(), newKey.size());
    return rc;
}

void SetRekeyPageHook(std::function<int(std::uint32_t pageNumber)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_rekeyHook = std::move(hook);
}

void VisitCodecMemory(sqlite3* db, const std::function<void(const std::uint8_t* data, std::size_t length)>& visit)
{
    if (ShimFile* f = mainFile(db))
        f->codec->VisitOwnedMemory(visit);
}

} // namespace kelvo::cipher

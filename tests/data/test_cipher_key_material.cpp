// Key material of a key that a connection no longer uses: after a re-key neither the old file key nor any
// page key made from it stays in the memory of the codec (the codec object and its tables of page
// material) or in what libcrypto holds (its cipher contexts), while the connection stays open. The
// derivation of a file key leaves nothing of the key bytes on the stack it ran on, and a page operation
// leaves neither its page key nor the key's round keys there, nor in the registers that the next signal
// frame writes there.
#include "data/CipherVfs.h"
#include "data/Codec.h"
#include "data/PageCrypto.h"
#include "tests/support/DbTestSupport.h"

#include <openssl/crypto.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using dbtest::kKey;
using dbtest::kOtherKey;

namespace {

struct KeyBytes {
    const unsigned char* bytes;
    int length;
};

Codec::Key fileKeyOf(KeyBytes key)
{
    return Codec::DeriveKey(key.bytes, key.length);
}

// 16-byte patterns to look for, sorted.
class Patterns {
public:
    explicit Patterns(std::vector<Codec::Key> keys) : m_keys(std::move(keys))
    {
        std::sort(m_keys.begin(), m_keys.end());
    }
    // How often any of them occurs in the bytes (overlapping occurrences counted apart). Sixteen zero bytes,
    // which the untouched part of a stack is made of, are no key.
    int copiesIn(const std::uint8_t* data, std::size_t length) const
    {
        int copies = 0;
        const Codec::Key zeros{};
        Codec::Key window;
        for (std::size_t at = 0; at + window.size() <= length; ++at) {
            std::memcpy(window.data(), data + at, window.size());
            copies += window != zeros && std::binary_search(m_keys.begin(), m_keys.end(), window);
        }
        return copies;
    }

private:
    std::vector<Codec::Key> m_keys;
};

// How often any of the patterns occurs in the memory the codec of db's main database owns.
int copiesInCodec(sqlite3* db, const Patterns& patterns)
{
    int copies = 0;
    kelvo::cipher::VisitCodecMemory(
        db, [&](const std::uint8_t* data, std::size_t length) { copies += patterns.copiesIn(data, length); });
    return copies;
}

// Every block that libcrypto holds, watched from before its first allocation in this program: the key
// schedule that one of its cipher contexts keeps lies in one of them.
struct LibcryptoBlocks {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> live;
};

LibcryptoBlocks& libcryptoBlocks()
{
    static auto* blocks = new LibcryptoBlocks; // outlives libcrypto's frees at exit
    return *blocks;
}

void* watchedMalloc(std::size_t size, const char*, int)
{
    void* block = std::malloc(size);
    if (block) {
        std::lock_guard lock(libcryptoBlocks().mutex);
        libcryptoBlocks().live[block] = size;
    }
    return block;
}

void* watchedRealloc(void* block, std::size_t size, const char*, int)
{
    void* moved = std::realloc(block, size);
    if (moved || size == 0) {
        std::lock_guard lock(libcryptoBlocks().mutex);
        libcryptoBlocks().live.erase(block);
        if (moved)
            libcryptoBlocks().live[moved] = size;
    }
    return moved;
}

void watchedFree(void* block, const char*, int)
{
    if (block) {
        std::lock_guard lock(libcryptoBlocks().mutex);
        libcryptoBlocks().live.erase(block);
    }
    std::free(block);
}

const bool g_libcryptoWatched = CRYPTO_set_mem_functions(watchedMalloc, watchedRealloc, watchedFree) == 1;

// How often any of the patterns occurs in the blocks libcrypto holds now.
int copiesInLibcrypto(const Patterns& patterns)
{
    std::lock_guard lock(libcryptoBlocks().mutex);
    int copies = 0;
    for (const auto& [block, size] : libcryptoBlocks().live)
        copies += patterns.copiesIn(static_cast<const std::uint8_t*>(block), size);
    return copies;
}

// Each key as it is, and with the bytes of each of its 32-bit words turned round, as a cipher that keeps
// its round keys in words of the processor's order stores them.
std::vector<Codec::Key> withWordsTurned(std::vector<Codec::Key> keys)
{
    const std::size_t count = keys.size();
    for (std::size_t k = 0; k < count; ++k) {
        Codec::Key turned = keys[k];
        for (std::size_t w = 0; w < turned.size(); w += 4)
            std::reverse(turned.begin() + static_cast<long>(w), turned.begin() + static_cast<long>(w) + 4);
        keys.push_back(turned);
    }
    return keys;
}

// The page keys of the first count pages under a file key (the codec works some pages out ahead of those
// the engine asks for).
std::vector<Codec::Key> pageKeysOf(const Codec::Key& fileKey, std::uint32_t count)
{
    std::vector<Codec::Key> keys(count);
    for (std::uint32_t n = 1; n <= count; ++n)
        Codec::PageKey(n, fileKey, keys[n - 1].data());
    return keys;
}

class CipherKeyMaterialTest : public ::testing::Test {
protected:
    std::string file() const { return dir.filePath("k.db").toStdString(); }

    // A keyed file of many pages, every page read once through the connection.
    void createAndRead(dbtest::RawConnection& c)
    {
        ASSERT_EQ(c.exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT);"
                         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<3000) "
                         "INSERT INTO T SELECT i, printf('%080d', i) FROM c;"),
                  SQLITE_OK);
        ASSERT_EQ(c.text("SELECT count(*) FROM T WHERE V <> ''"), "3000");
    }

    QTemporaryDir dir;
};

TEST_F(CipherKeyMaterialTest, NoMaterialOfTheOldKeyStaysAfterAKeyChange)
{
    ASSERT_TRUE(g_libcryptoWatched) << "libcrypto allocated before its blocks could be watched";
    const KeyBytes oldKey{kKey, 16};
    const KeyBytes newKey{kOtherKey, 5};
    const KeyBytes none{nullptr, 0};
    const struct {
        const char* name;
        KeyBytes after; // the key the connection uses afterwards
    } cases[] = {
        {"re-keyed to another key", newKey},
        {"re-keyed to plain", none},
    };
    const Codec::Key oldFileKey = fileKeyOf(oldKey);
    const Patterns oldFileKeyOnly({oldFileKey});
    const Patterns oldPageKeys(pageKeysOf(oldFileKey, 200));
    // A page's round keys begin (or, for deciphering, end) with its page key.
    const Patterns oldPageKeysAnyOrder(withWordsTurned(pageKeysOf(oldFileKey, 400)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file().c_str());
        dbtest::RawConnection connection(file(), oldKey.bytes, oldKey.length);
        createAndRead(connection);
        // The scans see the key and the tables while the key is in use.
        ASSERT_GT(copiesInCodec(connection.db, oldFileKeyOnly), 0);
        ASSERT_GT(copiesInCodec(connection.db, oldPageKeys), 30);
        if (pagecrypto::ChosenAesRoad() == pagecrypto::AesRoad::Libcrypto) {
            ASSERT_GT(copiesInLibcrypto(oldPageKeysAnyOrder), 0) << "the codec's cipher context";
        }

        ASSERT_EQ(kelvo::cipher::Rekey(connection.db, c.after.bytes, c.after.length), SQLITE_OK);
        ASSERT_EQ(connection.text("SELECT V FROM T WHERE ID = 200"), std::string(77, '0') + "200");

        EXPECT_EQ(copiesInCodec(connection.db, oldFileKeyOnly), 0) << "the old file key";
        EXPECT_EQ(copiesInCodec(connection.db, oldPageKeys), 0) << "page keys (or round keys) of the old key";
        EXPECT_EQ(copiesInLibcrypto(oldPageKeysAnyOrder), 0) << "round keys of the old key in a cipher context";
        if (c.after.bytes) {
            // The tables fill again under the new key: the scan still sees them.
            const Codec::Key newFileKey = fileKeyOf(c.after);
            EXPECT_GT(copiesInCodec(connection.db, Patterns({newFileKey})), 0);
            EXPECT_GT(copiesInCodec(connection.db, Patterns(pageKeysOf(newFileKey, 200))), 0);
        }
    }
}

// Runs what on a thread whose stack is a zeroed mapping of our own, and answers that stack's bytes as
// the thread left them.
std::vector<std::uint8_t> stackLeftBy(const std::function<void()>& what)
{
    constexpr std::size_t kStack = 1 << 20;
    void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return {};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, kStack);
    pthread_t thread;
    const auto start = [](void* run) -> void* {
        (*static_cast<const std::function<void()>*>(run))();
        return nullptr;
    };
    std::vector<std::uint8_t> left;
    if (pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&what)) == 0) {
        pthread_join(thread, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*>(stack);
        left.assign(bytes, bytes + kStack);
    }
    pthread_attr_destroy(&attributes);
    munmap(stack, kStack);
    return left;
}

// The places in memory where 256 bytes in a row hold every byte value once: an RC4 state.
int rc4States(const std::vector<std::uint8_t>& memory)
{
    int states = 0;
    for (std::size_t at = 0; at + 256 <= memory.size(); ++at) {
        if (memory[at] == 0 && memory[at + 1] == 0)
            continue; // the untouched part of the stack, quickly
        std::bitset<256> seen;
        std::size_t n = 0;
        while (n < 256 && !seen[memory[at + n]])
            seen.set(memory[at + n++]);
        states += n == 256;
    }
    return states;
}

int occurrences(const std::vector<std::uint8_t>& memory, const std::string& text)
{
    int count = 0;
    for (auto at = memory.begin(); (at = std::search(at, memory.end(), text.begin(), text.end())) != memory.end(); ++at)
        ++count;
    return count;
}

const std::string kPassword = "Correct Horse Battery";
const std::uint8_t* passwordBytes()
{
    return reinterpret_cast<const std::uint8_t*>(kPassword.data());
}

// What a step leaves on the stack it ran on: neither the key bytes it was given (whole, or padded) nor an
// RC4 state (which gives the keystream, and with it what was enciphered, back).
TEST(KeyDerivationTest, LeavesNeitherTheKeyBytesNorAnRc4StateOnItsStack)
{
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"file key derived from the key bytes",
         [] {
             volatile auto fileKey = Codec::DeriveKey(passwordBytes(), static_cast<int>(kPassword.size()));
             (void)fileKey;
         }},
        {"RC4 under the key bytes",
         [] {
             std::vector<std::uint8_t> data(32, 0x5A);
             Codec::Rc4Crypt(passwordBytes(), kPassword.size(), data.data(), data.size(), data.data());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = stackLeftBy(c.run);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(occurrences(left, kPassword), 0) << "the key bytes";
        EXPECT_EQ(rc4States(left), 0) << "an RC4 state";
    }
}

// The AES-128 round keys of a key (FIPS-197, 5.2), worked out here, not by the code under test.
std::array<Codec::Key, 11> roundKeysOf(const Codec::Key& key)
{
    static const std::array<std::uint8_t, 256> sbox = [] {
        // p runs through the multiplicative group of GF(2^8) by steps of 3, q through its inverses.
        const auto rotl = [](std::uint8_t x, int n) { return static_cast<std::uint8_t>((x << n) | (x >> (8 - n))); };
        std::array<std::uint8_t, 256> s{};
        std::uint8_t p = 1, q = 1;
        do {
            p = static_cast<std::uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
            q ^= static_cast<std::uint8_t>(q << 1);
            q ^= static_cast<std::uint8_t>(q << 2);
            q ^= static_cast<std::uint8_t>(q << 4);
            if (q & 0x80)
                q ^= 0x09;
            s[p] = static_cast<std::uint8_t>(q ^ rotl(q, 1) ^ rotl(q, 2) ^ rotl(q, 3) ^ rotl(q, 4) ^ 0x63);
        } while (p != 1);
        s[0] = 0x63;
        return s;
    }();
    std::array<Codec::Key, 11> rk;
    rk[0] = key;
    std::uint8_t rcon = 1;
    for (int r = 1; r < 11; ++r) {
        const Codec::Key& previous = rk[r - 1];
        const std::uint8_t rotated[4] = {static_cast<std::uint8_t>(sbox[previous[13]] ^ rcon), sbox[previous[14]],
                                         sbox[previous[15]], sbox[previous[12]]};
        for (int i = 0; i < 16; ++i)
            rk[r][i] = static_cast<std::uint8_t>(previous[i] ^ (i < 4 ? rotated[i] : rk[r][i - 4]));
        rcon = static_cast<std::uint8_t>((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
    }
    return rk;
}

TEST(KeyDerivationTest, RoundKeysOfTheFipsExample)
{
    // FIPS-197, appendix A.1: the cipher key and its last round key.
    const Codec::Key key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                            0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    const Codec::Key last = {0xd0, 0x14, 0xf9, 0xa8, 0xc9, 0xee, 0x25, 0x89,
                             0xe1, 0x3f, 0x0c, 0xc8, 0xb6, 0x63, 0x0c, 0xa6};
    EXPECT_EQ(roundKeysOf(key)[10], last);
}

// The page keys of pages 1 to count under a file key and every round key made from them.
std::vector<Codec::Key> pageKeysAndRoundKeys(const Codec::Key& fileKey, std::uint32_t count)
{
    std::vector<Codec::Key> keys;
    for (const Codec::Key& pageKey : pageKeysOf(fileKey, count)) {
        const auto rounds = roundKeysOf(pageKey);
        keys.insert(keys.end(), rounds.begin(), rounds.end());
    }
    return keys;
}

// Raises a signal on the calling thread, with a handler that does nothing: the frame the system writes for
// it on the thread's stack holds every register of the thread, the vector registers whole, and stays there.
bool signalThisThread()
{
    static const bool handled = [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        return sigaction(SIGUSR1, &action, nullptr) == 0;
    }();
    return handled && raise(SIGUSR1) == 0;
}

// A page operation of the cipher, run on a stack of its own, leaves on that stack neither the page keys
// it used nor any round key made from them (nor the file key), on every road the processor and the
// feature cap allow; nor does it leave them in the registers, where a signal arriving right after it
// would find them. A codec's tables, on the heap, keep what they keep.
TEST(PageOperationTest, LeavesNoPageKeyNorRoundKeyOnItsStack)
{
    const Codec::Key fileKey = Codec::DeriveKey(dbtest::kKey, 16);
    const Patterns pageMaterial(pageKeysAndRoundKeys(fileKey, 64));
    const Patterns fileKeyOnly({fileKey});
    constexpr std::size_t kPage = 1024;
    constexpr int kPages = Codec::kPagesSideBySide;
    // The pages and the codec live on the heap: only what the operation itself put on the stack is seen.
    std::vector<std::vector<std::uint8_t>> plain(kPages), out(kPages);
    for (int i = 0; i < kPages; ++i) {
        plain[i].resize(kPage);
        out[i].resize(kPage);
        for (std::size_t b = 0; b < kPage; ++b)
            plain[i][b] = static_cast<std::uint8_t>(b * 7 + i);
    }
    std::unique_ptr<Codec> codec;
    const auto freshCodec = [&] {
        codec = std::make_unique<Codec>();
        codec->DeriveReadKey(dbtest::kKey, 16);
        codec->writeKey = codec->readKey;
        codec->isEncrypted = codec->hasReadKey = codec->hasWriteKey = true;
    };
    // Each case runs as it is, and again with a signal raised right after each page operation.
    bool signalAfterEach = false;
    bool signalsRaised = true;
    const auto done = [&] {
        if (signalAfterEach)
            signalsRaised = signalThisThread() && signalsRaised;
    };
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"a page enciphered on its own",
         [&] {
             EXPECT_TRUE(Codec::CryptPageAes(3, true, fileKey, plain[0].data(), kPage, out[0].data()));
             done();
         }},
        {"a page deciphered on its own",
         [&] {
             EXPECT_TRUE(Codec::CryptPageAes(3, false, fileKey, plain[0].data(), kPage, out[0].data()));
             done();
         }},
        {"a codec deciphers a new page",
         [&] {
             EXPECT_TRUE(codec->DecryptPage(5, out[0].data(), kPage));
             done();
         }},
        {"a codec deciphers a page it used before",
         [&] {
             EXPECT_TRUE(codec->DecryptPage(5, out[0].data(), kPage));
             done();
             EXPECT_TRUE(codec->DecryptPage(5, out[0].data(), kPage));
             done();
         }},
        {"a codec enciphers a new page",
         [&] {
             EXPECT_TRUE(codec->EncryptPage(21, out[0].data(), kPage));
             done();
         }},
        {"a codec enciphers a page into another buffer",
         [&] {
             EXPECT_TRUE(codec->EncryptPageTo(21, plain[0].data(), kPage, out[0].data()));
             done();
         }},
        {"a codec enciphers pages side by side",
         [&] {
             std::uint32_t numbers[kPages];
             const std::uint8_t* from[kPages];
             std::uint8_t* to[kPages];
             for (int i = 0; i < kPages; ++i) {
                 numbers[i] = static_cast<std::uint32_t>(37 + i);
                 from[i] = plain[i].data();
                 to[i] = out[i].data();
             }
             EXPECT_TRUE(codec->EncryptPagesTo(numbers, from, kPage, to, kPages));
             done();
         }},
    };
    for (const bool signalled : {false, true}) {
        signalAfterEach = signalled;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (signalled ? ", a signal after each operation" : ""));
            freshCodec();
            const auto left = stackLeftBy(c.run);
            ASSERT_FALSE(left.empty());
            ASSERT_TRUE(signalsRaised);
            EXPECT_EQ(pageMaterial.copiesIn(left.data(), left.size()), 0) << "page keys or their round keys";
            EXPECT_EQ(fileKeyOnly.copiesIn(left.data(), left.size()), 0) << "the file key";
        }
    }
}

} // namespace

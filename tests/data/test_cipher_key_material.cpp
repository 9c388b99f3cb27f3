// Key material of a key that a connection no longer uses: after a re-key neither the old file key nor any
// page key made from it stays in the memory of the codec (the codec object and its tables of page
// material), while the connection stays open. And the derivation of a file key leaves nothing of the key
// bytes on the stack it ran on.
#include "data/CipherVfs.h"
#include "data/Codec.h"
#include "tests/support/DbTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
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

// How often any of the 16-byte patterns occurs in the memory the codec of db's main database owns.
int copiesInCodec(sqlite3* db, const std::vector<Codec::Key>& patterns)
{
    int copies = 0;
    kelvo::cipher::VisitCodecMemory(db, [&](const std::uint8_t* data, std::size_t length) {
        for (const Codec::Key& pattern : patterns) {
            const std::uint8_t* at = data;
            const std::uint8_t* const end = data + length;
            while (at + pattern.size() <= end) {
                const void* hit = memmem(at, static_cast<std::size_t>(end - at), pattern.data(), pattern.size());
                if (!hit)
                    break;
                ++copies;
                at = static_cast<const std::uint8_t*>(hit) + 1;
            }
        }
    });
    return copies;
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
    const KeyBytes oldKey{kKey, 16};
    const KeyBytes newKey{kOtherKey, 5};
    const KeyBytes none{nullptr, 0};
    const struct {
        const char* name;
        std::function<int(sqlite3*)> change;
        KeyBytes after;      // the key the connection uses afterwards
        bool readsAfterwards; // a row is read again under it
    } cases[] = {
        {"re-keyed to another key", [&](sqlite3* db) { return kelvo::cipher::Rekey(db, newKey.bytes, newKey.length); },
         newKey, true},
        {"re-keyed to plain", [&](sqlite3* db) { return kelvo::cipher::Rekey(db, nullptr, 0); }, none, true},
    };
    const Codec::Key oldFileKey = fileKeyOf(oldKey);
    const std::vector<Codec::Key> oldPageKeys = pageKeysOf(oldFileKey, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file().c_str());
        dbtest::RawConnection connection(file(), oldKey.bytes, oldKey.length);
        createAndRead(connection);
        // The scan sees the key and the tables while the key is in use.
        ASSERT_GT(copiesInCodec(connection.db, {oldFileKey}), 0);
        ASSERT_GT(copiesInCodec(connection.db, oldPageKeys), 30);

        ASSERT_EQ(c.change(connection.db), SQLITE_OK);
        if (c.readsAfterwards) {
            ASSERT_EQ(connection.text("SELECT V FROM T WHERE ID = 200"), std::string(77, '0') + "200");
        }

        EXPECT_EQ(copiesInCodec(connection.db, {oldFileKey}), 0) << "the old file key";
        EXPECT_EQ(copiesInCodec(connection.db, oldPageKeys), 0) << "page keys (or round keys) of the old key";
        if (c.readsAfterwards && c.after.bytes) {
            // The tables fill again under the new key: the scan still sees them.
            const Codec::Key newFileKey = fileKeyOf(c.after);
            EXPECT_GT(copiesInCodec(connection.db, {newFileKey}), 0);
            EXPECT_GT(copiesInCodec(connection.db, pageKeysOf(newFileKey, 200)), 0);
        }
    }
}

// Runs what on a thread whose stack is a zeroed mapping of our own, and answers that stack's bytes as
// the thread left them.
std::vector<std::uint8_t> stackLeftBy(void (*what)())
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
        reinterpret_cast<void (*)()>(run)();
        return nullptr;
    };
    std::vector<std::uint8_t> left;
    if (pthread_create(&thread, &attributes, start, reinterpret_cast<void*>(what)) == 0) {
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
        void (*run)();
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

} // namespace

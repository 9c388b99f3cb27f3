#include "data/Codec.h"

#include "data/PageCrypto.h"
#include "port/LittleEndian.h"

// MD5 through its low-level calls: the digest interface of libcrypto 3 allocates a fresh digest state on
// every initialisation, and the page cipher takes two digests for every page it has not seen yet.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/md5.h>

#include <algorithm>
#include <atomic>
#include <cstring>

const std::uint8_t Codec::kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void Codec::forgetChunk(KnownChunk& chunk)
{
    // The keys are cleansed in one call when the chunk holds any (a key touches the memory around it
    // anyway); a chunk that was never filled is left untouched.
    bool any = false;
    for (std::size_t i = 0; i < 256 && !any; ++i)
        any = chunk.known[i] != 0;
    if (any)
        OPENSSL_cleanse(chunk.keys, sizeof chunk.keys);
    std::memset(chunk.known, 0, sizeof chunk.known);
    OPENSSL_cleanse(chunk.fileKey.data(), chunk.fileKey.size());
}

Codec::~Codec()
{
    OPENSSL_cleanse(readKey.data(), readKey.size());
    OPENSSL_cleanse(writeKey.data(), writeKey.size());
    if (!m_material.empty())
        OPENSSL_cleanse(m_material.data(), m_material.size() * sizeof(PageMaterial));
    for (auto& chunk : m_known)
        if (chunk)
            forgetChunk(*chunk);
}

void Codec::Md5Digest(const std::uint8_t* data, std::size_t length, std::uint8_t digest[16])
{
    MD5_CTX context;
    MD5_Init(&context);
    MD5_Update(&context, data, length);
    MD5_Final(digest, &context);
    OPENSSL_cleanse(&context, sizeof context);
}

void Codec::Rc4Crypt(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* input, std::size_t length,
                     std::uint8_t* output)
{
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    if (keyLength > 0) {
        // The key index wraps by comparison: a division for every byte of the schedule cost more than the
        // rest of it (a new connection derives its file key with 20 schedules).
        std::uint8_t j = 0;
        std::size_t k = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<std::uint8_t>(j + s[i] + key[k]);
            std::swap(s[i], s[j]);
            if (++k == keyLength)
                k = 0;
        }
    }
    std::uint8_t i = 0, j = 0;
    for (std::size_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        output[n] = input[n] ^ s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    OPENSSL_cleanse(s, sizeof s); // the state gives the keystream, and with it the input, back
}

void Codec::PadKeyText(const std::uint8_t* key, int length, std::uint8_t out[32])
{
    const int used = (!key || length <= 0) ? 0 : (length > 32 ? 32 : length);
    if (used > 0)
        std::memcpy(out, key, static_cast<std::size_t>(used));
    std::memcpy(out + used, kPadding, static_cast<std::size_t>(32 - used));
}

Codec::Key Codec::DeriveKey(const std::uint8_t* key, int length)
{
    std::uint8_t userPad[32], ownerPad[32];
    PadKeyText(key, length, userPad);
    PadKeyText(nullptr, 0, ownerPad);

    std::uint8_t d[16];
    Md5Digest(ownerPad, 32, d);
    for (int n = 0; n < 50; ++n)
        Md5Digest(d, 16, d);

    std::uint8_t ownerKey[32];
    std::memcpy(ownerKey, userPad, 32);
    for (int i = 0; i < 20; ++i) {
        std::uint8_t k[16];
        for (int b = 0; b < 16; ++b)
            k[b] = static_cast<std::uint8_t>(d[b] ^ i);
        Rc4Crypt(k, 16, ownerKey, 32, ownerKey);
    }

    std::uint8_t both[64];
    std::memcpy(both, userPad, 32);
    std::memcpy(both + 32, ownerKey, 32);
    Md5Digest(both, 64, d);
    for (int n = 0; n < 50; ++n)
        Md5Digest(d, 16, d);

    Key result;
    std::memcpy(result.data(), d, 16);
    // The padded key holds the key bytes, and the owner key gives them back (RC4 under keys made from
    // constants alone); d is the file key.
    OPENSSL_cleanse(userPad, sizeof userPad);
    OPENSSL_cleanse(ownerKey, sizeof ownerKey);
    OPENSSL_cleanse(both, sizeof both);
    OPENSSL_cleanse(d, sizeof d);
    return result;
}

namespace {

// The 16 bytes of generator output whose MD5 is the IV of a page.
void pageIvInput(std::uint32_t pageNumber, std::uint8_t buffer[16])
{
    // L'Ecuyer's generator (modulus 2147483399, multiplier 40692) by Schrage's method; the seed is
    // the page number plus one, taken as a signed 32-bit value.
    std::int32_t z = static_cast<std::int32_t>(pageNumber + 1u);
    for (int n = 0; n < 4; ++n) {
        z = 40692 * (z % 52774) - 3791 * (z / 52774);
        if (z < 0)
            z += 2147483399;
        port::putLe32(buffer + 4 * n, static_cast<std::uint32_t>(z));
    }
}

// The 24 bytes whose MD5 is the AES key of a page: file key, page number, salt.
void pageKeyInput(std::uint32_t pageNumber, const Codec::Key& fileKey, std::uint8_t material[24])
{
    pagecrypto::CopyKey(material, fileKey.data());
    port::putLe32(material + 16, pageNumber);
    for (int i = 0; i < 4; ++i)
        material[20 + i] = Codec::kPageKeySalt[i];
}

// AES keys of count pages from first on (count <= kMd5Lanes), one MD5 lane each.
void pageKeys(std::uint32_t first, int count, const Codec::Key& fileKey, std::uint8_t (*keys)[16])
{
    std::uint8_t inputs[pagecrypto::kMd5Lanes][24];
    const std::uint8_t* pointers[pagecrypto::kMd5Lanes];
    std::size_t lengths[pagecrypto::kMd5Lanes];
    for (int i = 0; i < count; ++i) {
        pageKeyInput(first + static_cast<std::uint32_t>(i), fileKey, inputs[i]);
        pointers[i] = inputs[i];
        lengths[i] = 24;
    }
    pagecrypto::Md5Lanes(pointers, lengths, count, keys);
    OPENSSL_cleanse(inputs, static_cast<std::size_t>(count) * sizeof inputs[0]); // they hold the file key
}

// IVs of count pages from first on (count <= kMd5Lanes), one MD5 lane each.
void computeIvs(std::uint32_t first, int count, std::uint8_t (*ivs)[16])
{
    std::uint8_t inputs[pagecrypto::kMd5Lanes][16];
    const std::uint8_t* pointers[pagecrypto::kMd5Lanes];
    std::size_t lengths[pagecrypto::kMd5Lanes];
    for (int i = 0; i < count; ++i) {
        pageIvInput(first + static_cast<std::uint32_t>(i), inputs[i]);
        pointers[i] = inputs[i];
        lengths[i] = 16;
    }
    pagecrypto::Md5Lanes(pointers, lengths, count, ivs);
}

// The IV of a page depends on its number alone, not on any key: the IVs of the first pages are kept
// for the whole process, in chunks of 256 made at first use (4 KB each, at most 16 MB), whichever
// thread and connection needs them first. A chunk is published once, complete; a thread that loses
// the race to publish drops its own copy.
struct IvChunk {
    std::uint8_t ivs[256][16];
};
constexpr std::uint32_t kIvTablePages = 1u << 20;
std::atomic<const IvChunk*> g_ivChunks[kIvTablePages / 256];

const IvChunk& ivChunk(std::uint32_t index)
{
    const IvChunk* chunk = g_ivChunks[index].load(std::memory_order_acquire);
    if (chunk)
        return *chunk;
    auto fresh = std::make_unique<IvChunk>();
    for (std::uint32_t at = 0; at < 256; at += pagecrypto::kMd5Lanes)
        computeIvs(index * 256 + at, pagecrypto::kMd5Lanes, fresh->ivs + at);
    const IvChunk* expected = nullptr;
    if (g_ivChunks[index].compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                                  std::memory_order_acquire))
        return *fresh.release();
    return *expected;
}

// IVs of count pages from first on (count <= kMd5Lanes).
void pageIvs(std::uint32_t first, int count, std::uint8_t (*ivs)[16])
{
    if (std::uint64_t(first) + std::uint64_t(count) > kIvTablePages) {
        computeIvs(first, count, ivs);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint32_t page = first + static_cast<std::uint32_t>(i);
        std::memcpy(ivs[i], ivChunk(page / 256).ivs[page % 256], 16);
    }
}

} // namespace

void Codec::PageIv(std::uint32_t pageNumber, std::uint8_t iv[16])
{
    std::uint8_t buffer[16];
    pageIvInput(pageNumber, buffer);
    Md5Digest(buffer, 16, iv);
}

void Codec::PageKey(std::uint32_t pageNumber, const Key& fileKey, std::uint8_t pageKey[16])
{
    std::uint8_t material[24];
    pageKeyInput(pageNumber, fileKey, material);
    Md5Digest(material, sizeof material, pageKey);
    OPENSSL_cleanse(material, sizeof material);
}

namespace {

bool cryptWith(Rijndael& aes, bool encrypt, const std::uint8_t pageKey[16], const std::uint8_t iv[16],
               const std::uint8_t* data, std::size_t length, std::uint8_t* output)
{
    if (aes.Setup(Rijndael::CBC, encrypt ? Rijndael::Encrypt : Rijndael::Decrypt, pageKey, Rijndael::Key16Bytes,
                  iv) != 0)
        return false;
    const int bits = static_cast<int>(length * 8);
    return (encrypt ? aes.EncryptData(data, bits, output) : aes.DecryptData(data, bits, output)) == bits;
}

// The CBC pass inline under the expanded key (AES-NI).
void cryptAesNi(bool encrypt, const std::uint8_t* schedule, const std::uint8_t iv[16], const std::uint8_t* data,
                std::size_t length, std::uint8_t* output)
{
    if (encrypt)
        pagecrypto::Aes128CbcEncrypt(schedule, iv, data, length, output);
    else
        pagecrypto::Aes128CbcDecrypt(schedule, iv, data, length, output);
}

// With AES-NI the CBC pass runs inline under the expanded key; otherwise through libcrypto.
bool cryptFast(Rijndael& aes, bool encrypt, const std::uint8_t pageKey[16], const std::uint8_t* schedule,
               const std::uint8_t iv[16], const std::uint8_t* data, std::size_t length, std::uint8_t* output)
{
    if (!pagecrypto::HasAesNi())
        return cryptWith(aes, encrypt, pageKey, iv, data, length, output);
    cryptAesNi(encrypt, schedule, iv, data, length, output);
    return true;
}

} // namespace

bool Codec::CryptPageAes(std::uint32_t pageNumber, bool encrypt, const Key& fileKey, const std::uint8_t* data,
                         std::size_t length, std::uint8_t* output, Rijndael& aes)
{
    std::uint8_t pageKey[16], iv[16];
    PageKey(pageNumber, fileKey, pageKey);
    PageIv(pageNumber, iv);
    const bool done = cryptWith(aes, encrypt, pageKey, iv, data, length, output);
    OPENSSL_cleanse(pageKey, sizeof pageKey);
    return done;
}

const Codec::PageMaterial& Codec::Material(std::uint32_t pageNumber, const Key& fileKey)
{
    if (m_material.empty())
        m_material.resize(kMaterialSlots);
    PageMaterial& slot = m_material[pageNumber % kMaterialSlots];
    if (!slot.valid || slot.pageNumber != pageNumber || !pagecrypto::SameKey(slot.fileKey.data(), fileKey.data())) {
        // The engine mostly reads on to the next pages (a scan, a journal played back, the pages of a
        // commit in order): their keys come from the same MD5 pass, in the other lanes, at about the
        // cost of one digest.
        constexpr int kAhead = pagecrypto::kMd5Lanes;
        const int count = static_cast<int>(std::min<std::uint64_t>(kAhead, 0x100000000ull - pageNumber));
        std::uint8_t keys[kAhead][16], ivs[kAhead][16];
        std::uint8_t* schedules[kAhead];
        if (!KnownKeys(pageNumber, count, fileKey, keys)) {
            pageKeys(pageNumber, count, fileKey, keys);
            RememberKeys(pageNumber, count, fileKey, keys);
        }
        pageIvs(pageNumber, count, ivs);
        for (int i = 0; i < count; ++i) {
            PageMaterial& m = m_material[(pageNumber + static_cast<std::uint32_t>(i)) % kMaterialSlots];
            m.pageNumber = pageNumber + static_cast<std::uint32_t>(i);
            pagecrypto::CopyKey(m.fileKey.data(), fileKey.data());
            std::memcpy(m.pageKey, keys[i], 16);
            std::memcpy(m.iv, ivs[i], 16);
            m.valid = true;
            schedules[i] = m.schedule;
        }
        if (pagecrypto::HasAesNi())
            pagecrypto::Aes128ExpandKeys(keys, count, schedules);
        // The table keeps the page keys and their round keys as long as the codec lives; the copies here
        // go with the page keys only.
        OPENSSL_cleanse(keys, sizeof keys);
    }
    return slot;
}

bool Codec::KnownKeys(std::uint32_t first, int count, const Key& fileKey, std::uint8_t (*keys)[16]) const
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t page = first + static_cast<std::uint32_t>(i);
        const std::size_t c = page / 256, at = page % 256;
        if (page >= kKnownPages || c >= m_known.size() || !m_known[c] || !m_known[c]->known[at] ||
            !pagecrypto::SameKey(m_known[c]->fileKey.data(), fileKey.data()))
            return false;
        std::memcpy(keys[i], m_known[c]->keys[at], 16);
    }
    return true;
}

void Codec::RememberKeys(std::uint32_t first, int count, const Key& fileKey, const std::uint8_t (*keys)[16])
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t page = first + static_cast<std::uint32_t>(i);
        if (page >= kKnownPages)
            return;
        const std::size_t c = page / 256, at = page % 256;
        if (c >= m_known.size())
            m_known.resize(c + 1);
        if (!m_known[c])
            m_known[c].reset(new KnownChunk); // keys not cleared (see KnownChunk)
        KnownChunk& chunk = *m_known[c];
        if (!pagecrypto::SameKey(chunk.fileKey.data(), fileKey.data())) {
            // Another key (a re-key, the journal's read key): the chunk starts afresh.
            forgetChunk(chunk);
            pagecrypto::CopyKey(chunk.fileKey.data(), fileKey.data());
        }
        std::memcpy(chunk.keys[at], keys[i], 16);
        chunk.known[at] = 1;
    }
}

bool Codec::CryptPage(std::uint32_t pageNumber, bool encrypt, const Key& fileKey, const std::uint8_t* data,
                      std::size_t length, std::uint8_t* output)
{
    const PageMaterial& m = Material(pageNumber, fileKey);
    return cryptFast(m_aes, encrypt, m.pageKey, m.schedule, m.iv, data, length, output);
}

bool Codec::CryptPageAes(std::uint32_t pageNumber, bool encrypt, const Key& fileKey, const std::uint8_t* data,
                         std::size_t length, std::uint8_t* output)
{
    bool done = true;
    std::uint8_t pageKey[1][16], iv[1][16];
    pageKeys(pageNumber, 1, fileKey, pageKey);
    pageIvs(pageNumber, 1, iv);
    if (pagecrypto::HasAesNi()) {
        std::uint8_t schedule[pagecrypto::kAesScheduleBytes];
        std::uint8_t* const schedules[1] = {schedule};
        pagecrypto::Aes128ExpandKeys(pageKey, 1, schedules);
        cryptAesNi(encrypt, schedule, iv[0], data, length, output);
        OPENSSL_cleanse(schedule, sizeof schedule);
    } else {
        // A cipher context of its own, which libcrypto cleanses as it frees it: one kept for the thread would
        // hold this page's key schedule after the file's key has changed.
        Rijndael aes;
        done = cryptWith(aes, encrypt, pageKey[0], iv[0], data, length, output);
    }
    OPENSSL_cleanse(pageKey, sizeof pageKey);
    return done;
}

bool Codec::EncryptPage(std::uint32_t pageNumber, std::uint8_t* data, std::size_t length, bool useReadKey)
{
    return CryptPage(pageNumber, true, useReadKey ? readKey : writeKey, data, length, data);
}

bool Codec::EncryptPageTo(std::uint32_t pageNumber, const std::uint8_t* data, std::size_t length,
                          std::uint8_t* output, bool useReadKey)
{
    return CryptPage(pageNumber, true, useReadKey ? readKey : writeKey, data, length, output);
}

bool Codec::EncryptPagesTo(const std::uint32_t* pageNumbers, const std::uint8_t* const* data, std::size_t length,
                           std::uint8_t* const* outputs, int count, bool useReadKey)
{
    if (!pagecrypto::HasAesNi()) {
        for (int i = 0; i < count; ++i) {
            if (!EncryptPageTo(pageNumbers[i], data[i], length, outputs[i], useReadKey))
                return false;
        }
        return true;
    }
    const Key& key = useReadKey ? readKey : writeKey;
    // Two of the pages may share a slot of the material table: each page's round keys and IV are copied
    // out before the next page's are looked up.
    std::uint8_t schedules[kPagesSideBySide][pagecrypto::kAesScheduleBytes];
    std::uint8_t ivs[kPagesSideBySide][16];
    const std::uint8_t* schedulePointers[kPagesSideBySide];
    const std::uint8_t* ivPointers[kPagesSideBySide];
    for (int i = 0; i < count; ++i) {
        const PageMaterial& m = Material(pageNumbers[i], key);
        std::memcpy(schedules[i], m.schedule, sizeof schedules[i]);
        std::memcpy(ivs[i], m.iv, sizeof ivs[i]);
        schedulePointers[i] = schedules[i];
        ivPointers[i] = ivs[i];
    }
    pagecrypto::Aes128CbcEncryptSideBySide(schedulePointers, ivPointers, data, outputs, count, length);
    OPENSSL_cleanse(schedules, sizeof schedules);
    return true;
}

bool Codec::DecryptPage(std::uint32_t pageNumber, std::uint8_t* data, std::size_t length)
{
    return CryptPage(pageNumber, false, readKey, data, length, data);
}

void Codec::DeriveReadKey(const std::uint8_t* key, int length)
{
    readKey = DeriveKey(key, length);
    forgetUnusedMaterial();
}

void Codec::DeriveWriteKey(const std::uint8_t* key, int length)
{
    writeKey = DeriveKey(key, length);
    forgetUnusedMaterial();
}

void Codec::SetFileKey(const Key* fileKey)
{
    isEncrypted = hasReadKey = hasWriteKey = fileKey != nullptr;
    readKey = writeKey = fileKey ? *fileKey : Key{};
    forgetUnusedMaterial();
}

void Codec::CloneFrom(const Codec& other)
{
    isEncrypted = other.isEncrypted;
    hasReadKey = other.hasReadKey;
    hasWriteKey = other.hasWriteKey;
    readKey = other.readKey;
    writeKey = other.writeKey;
    forgetUnusedMaterial();
}

void Codec::forgetUnusedMaterial()
{
    const auto unused = [&](const Key& fileKey) { return fileKey != readKey && fileKey != writeKey; };
    bool forgot = false;
    for (PageMaterial& m : m_material) {
        if (m.valid && unused(m.fileKey)) {
            OPENSSL_cleanse(&m, sizeof m); // leaves it invalid
            forgot = true;
        }
    }
    for (auto& chunk : m_known) {
        if (chunk && unused(chunk->fileKey)) {
            forgetChunk(*chunk);
            chunk.reset();
            forgot = true;
        }
    }
    // Without AES-NI the last page's key schedule stays in libcrypto's context.
    if (forgot)
        m_aes.Forget();
}

void Codec::VisitOwnedMemory(const std::function<void(const std::uint8_t* data, std::size_t length)>& visit) const
{
    visit(reinterpret_cast<const std::uint8_t*>(this), sizeof *this);
    if (!m_material.empty())
        visit(reinterpret_cast<const std::uint8_t*>(m_material.data()), m_material.size() * sizeof(PageMaterial));
    for (const auto& chunk : m_known)
        if (chunk)
            visit(reinterpret_cast<const std::uint8_t*>(chunk.get()), sizeof(KnownChunk));
}

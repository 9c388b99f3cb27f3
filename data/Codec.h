#pragma once
// The page cipher of the shared database file.
//
// A 16-byte file key is derived from the key bytes (password padding of the PDF standard security
// handler, MD5 and RC4); every page of the file, page 1 with its header included, is enciphered
// whole with AES-128 in CBC mode under a key and an IV of its own (both from MD5 over the file key
// and the page number). Rollback-journal page images are enciphered the same way with the read key.
// Files must stay byte-compatible with the sibling programs that share them: every step is exact.
//
// One Codec holds the state of one database of one connection; the file layer (CipherVfs) owns it.
#include "data/Rijndael.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Codec {
public:
    using Key = std::array<std::uint8_t, 16>;

    // The 4 bytes appended to file key and page number for the page key ("sAlT", as for AES object
    // keys of ISO 32000-1, 7.6.2). Every program sharing the files uses the same value.
    static constexpr std::uint8_t kPageKeySalt[4] = {0x73, 0x41, 0x6C, 0x54};
    // Password padding string of the PDF standard security handler (ISO 32000-1, 7.6.3.3).
    static const std::uint8_t kPadding[32];

    Codec() = default;
    ~Codec();
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // Building blocks.
    static void Md5Digest(const std::uint8_t* data, std::size_t length, std::uint8_t digest[16]);
    // RC4 key schedule over key, then the keystream XORed over input into output (may be the same).
    static void Rc4Crypt(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* input,
                         std::size_t length, std::uint8_t* output);
    // The first min(length, 32) key bytes, filled up to 32 bytes from the start of kPadding.
    static void PadKeyText(const std::uint8_t* key, int length, std::uint8_t out[32]);
    // File key from key bytes (null or length <= 0: the empty key).
    static Key DeriveKey(const std::uint8_t* key, int length);
    static void PageIv(std::uint32_t pageNumber, std::uint8_t iv[16]);
    // The AES key of page pageNumber under fileKey (MD5 over file key, page number and salt).
    static void PageKey(std::uint32_t pageNumber, const Key& fileKey, std::uint8_t pageKey[16]);
    // The page operations below answer false when libcrypto failed (it allocates with malloc and answers
    // its failures, out of memory, instead of throwing): the output then holds no result (the input as it
    // was, or partly processed) and must be neither written to a file nor handed to the engine.
    //
    // Enciphers or deciphers length bytes (a multiple of 16) of page pageNumber from data into output
    // (may be the same buffer). This one takes the plain road: Md5Digest and the given Rijndael.
    [[nodiscard]] static bool CryptPageAes(std::uint32_t pageNumber, bool encrypt, const Key& fileKey,
                                           const std::uint8_t* data, std::size_t length, std::uint8_t* output,
                                           Rijndael& aes);
    // The same bytes through the fast road of the codec (PageCrypto: MD5 lanes, AES-NI when present).
    [[nodiscard]] static bool CryptPageAes(std::uint32_t pageNumber, bool encrypt, const Key& fileKey,
                                           const std::uint8_t* data, std::size_t length, std::uint8_t* output);

    // A key change forgets (and cleanses) what the codec kept of a file key it no longer uses.
    void DeriveReadKey(const std::uint8_t* key, int length);
    void DeriveWriteKey(const std::uint8_t* key, int length);
    // Reads and writes under fileKey from now on; null: the file is plain.
    void SetFileKey(const Key* fileKey);
    // In place, with the write key or, when useReadKey, the read key.
    [[nodiscard]] bool EncryptPage(std::uint32_t pageNumber, std::uint8_t* data, std::size_t length,
                                   bool useReadKey = false);
    // The same from data into output (which may be the same buffer).
    [[nodiscard]] bool EncryptPageTo(std::uint32_t pageNumber, const std::uint8_t* data, std::size_t length,
                                     std::uint8_t* output, bool useReadKey = false);
    // count pages (up to kPagesSideBySide) with the write key or, when useReadKey, the read key, each from
    // data[i] into outputs[i] (which must not overlap the inputs), enciphered side by side where the
    // processor allows.
    static constexpr int kPagesSideBySide = 8;
    [[nodiscard]] bool EncryptPagesTo(const std::uint32_t* pageNumbers, const std::uint8_t* const* data,
                                      std::size_t length, std::uint8_t* const* outputs, int count,
                                      bool useReadKey = false);
    [[nodiscard]] bool DecryptPage(std::uint32_t pageNumber, std::uint8_t* data, std::size_t length);
    // Copies flags and keys (an attached database that shares the main database's key).
    void CloneFrom(const Codec& other);

    // Test seam: calls visit with every piece of memory the codec owns (the object itself and its tables
    // of page material), so that a test can look for key material that outlived its key.
    void VisitOwnedMemory(const std::function<void(const std::uint8_t* data, std::size_t length)>& visit) const;

    bool isEncrypted = false;
    bool hasReadKey = false;
    bool hasWriteKey = false;
    Key readKey{};
    Key writeKey{};
    // Page size of the database file as last learned (0 while unknown).
    int pageSize = 0;

private:
    // Page key and IV of a page. Both cost an MD5 each and never change for one file key, while the
    // engine reads page 1 and the upper b-tree pages again for every statement: the last ones used are
    // kept with the page key's round keys, direct-mapped by page number. An entry names the file key it
    // was made from. A miss fills the entries of the next pages too (one MD5 pass over several lanes),
    // as the engine mostly reads on.
    struct PageMaterial {
        std::uint32_t pageNumber = 0;
        bool valid = false;
        Key fileKey{};
        std::uint8_t pageKey[16]{};
        std::uint8_t iv[16]{};
        // The page key's AES round keys (with AES-NI only).
        std::uint8_t schedule[176]{};
    };
    static constexpr std::size_t kMaterialSlots = 256;
    const PageMaterial& Material(std::uint32_t pageNumber, const Key& fileKey);

    // The page keys of every page used so far, by page number in chunks of 256 pages (16 bytes a page,
    // for the first kKnownPages pages): a file that outgrows the engine's page cache is read again page
    // by page on every pass, and its page keys then come from here, not from MD5. (The IVs depend on the
    // page number alone and are kept for the whole process.)
    struct KnownChunk {
        Key fileKey{};
        std::uint8_t known[256]{}; // 1: keys[i] holds page 256 * chunk + i
        // Left unset until known: memory a codec never fills is never touched.
        std::uint8_t keys[256][16];
    };
    static constexpr std::uint32_t kKnownPages = 1u << 20;
    static void forgetChunk(KnownChunk& chunk);
    // Fills keys with the page keys of count pages from first on when all of them are known.
    bool KnownKeys(std::uint32_t first, int count, const Key& fileKey, std::uint8_t (*keys)[16]) const;
    void RememberKeys(std::uint32_t first, int count, const Key& fileKey, const std::uint8_t (*keys)[16]);
    bool CryptPage(std::uint32_t pageNumber, bool encrypt, const Key& fileKey, const std::uint8_t* data,
                   std::size_t length, std::uint8_t* output);
    // Cleanses the page material of every file key other than the read and the write key.
    void forgetUnusedMaterial();

    Rijndael m_aes;
    std::vector<PageMaterial> m_material;
    std::vector<std::unique_ptr<KnownChunk>> m_known;
};

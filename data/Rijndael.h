#pragma once
// AES block cipher (128, 192 or 256-bit keys) in ECB, CBC or CFB-1 mode, over OpenSSL libcrypto.
// A Setup fixes mode, direction, key and IV; the data calls then process whole 16-byte blocks and
// keep the chaining state between calls. libcrypto allocates with malloc: a failure of its own is an
// answer of these calls (RIJNDAEL_NOT_INITIALIZED), never an exception, and the output is then not processed.
#include <atomic>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

// A cipher of libcrypto by name, fetched at its first use that succeeds and kept for the whole process: a
// fetch that fails (libcrypto without memory) is tried again at the next use, never kept as missing.
class FetchedCipher {
public:
    explicit constexpr FetchedCipher(const char* name) : m_name(name) {}
    // Null when the fetch fails.
    const EVP_CIPHER* get();

private:
    const char* m_name;
    std::atomic<EVP_CIPHER*> m_cipher{nullptr};
};

class Rijndael {
public:
    enum Mode { ECB = 0, CBC = 1, CFB1 = 2 };
    enum Direction { Encrypt = 0, Decrypt = 1 };
    enum KeyLength { Key16Bytes = 0, Key24Bytes = 1, Key32Bytes = 2 };

    // Error codes (negative answers of Setup and the data calls).
    static constexpr int RIJNDAEL_UNSUPPORTED_MODE = -1;
    static constexpr int RIJNDAEL_UNSUPPORTED_DIRECTION = -2;
    static constexpr int RIJNDAEL_UNSUPPORTED_KEY_LENGTH = -3;
    static constexpr int RIJNDAEL_BAD_KEY = -4;
    static constexpr int RIJNDAEL_NOT_INITIALIZED = -5;
    static constexpr int RIJNDAEL_BAD_DIRECTION = -6;

    Rijndael();
    ~Rijndael();
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;

    // 0, or one of the negative codes above. A null IV means sixteen zero bytes.
    int Setup(int mode, int direction, const std::uint8_t* key, int keyLength, const std::uint8_t* iv = nullptr);
    // Processes the whole 16-byte blocks of inputLengthBits; answers the number of bits processed,
    // 0 for no input, or a negative code. Input and output may be the same buffer.
    int EncryptData(const std::uint8_t* input, int inputLengthBits, std::uint8_t* output);
    int DecryptData(const std::uint8_t* input, int inputLengthBits, std::uint8_t* output);
    // Cleanses the key schedule and chaining state; the object is unusable until the next Setup.
    void Forget();

private:
    int process(int direction, const std::uint8_t* input, int inputLengthBits, std::uint8_t* output);

    // Null while libcrypto could not make one; the next Setup tries again.
    EVP_CIPHER_CTX* m_ctx;
    // The cipher the context was last set up with (null before the first setup or after a failed one).
    const EVP_CIPHER* m_cipher = nullptr;
    bool m_ready = false;
    int m_direction = Encrypt;
};

#include "data/Rijndael.h"

#include <openssl/evp.h>

namespace {

// The ciphers by mode and key length.
const EVP_CIPHER* cipherFor(int mode, int keyCode)
{
    static FetchedCipher ciphers[3][3] = {
        {FetchedCipher("AES-128-ECB"), FetchedCipher("AES-192-ECB"), FetchedCipher("AES-256-ECB")},
        {FetchedCipher("AES-128-CBC"), FetchedCipher("AES-192-CBC"), FetchedCipher("AES-256-CBC")},
        {FetchedCipher("AES-128-CFB1"), FetchedCipher("AES-192-CFB1"), FetchedCipher("AES-256-CFB1")},
    };
    return ciphers[mode][keyCode].get();
}

} // namespace

const EVP_CIPHER* FetchedCipher::get()
{
    if (EVP_CIPHER* cipher = m_cipher.load(std::memory_order_acquire))
        return cipher;
    EVP_CIPHER* fresh = EVP_CIPHER_fetch(nullptr, m_name, nullptr);
    if (!fresh)
        return nullptr;
    // Of two threads that fetched at once, the one that publishes second drops its own.
    EVP_CIPHER* published = nullptr;
    if (m_cipher.compare_exchange_strong(published, fresh, std::memory_order_acq_rel))
        return fresh;
    EVP_CIPHER_free(fresh);
    return published;
}

Rijndael::Rijndael() : m_ctx(EVP_CIPHER_CTX_new()) {}

Rijndael::~Rijndael()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

int Rijndael::Setup(int mode, int direction, const std::uint8_t* key, int keyLength, const std::uint8_t* iv)
{
    m_ready = false;
    if (mode != ECB && mode != CBC && mode != CFB1)
        return RIJNDAEL_UNSUPPORTED_MODE;
    if (direction != Encrypt && direction != Decrypt)
        return RIJNDAEL_UNSUPPORTED_DIRECTION;
    if (keyLength != Key16Bytes && keyLength != Key24Bytes && keyLength != Key32Bytes)
        return RIJNDAEL_UNSUPPORTED_KEY_LENGTH;
    if (!key)
        return RIJNDAEL_BAD_KEY;
    static const std::uint8_t zeroIv[16] = {};
    if (!m_ctx)
        m_ctx = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = cipherFor(mode, keyLength);
    if (!m_ctx || !cipher)
        return RIJNDAEL_NOT_INITIALIZED;
    // The context keeps its cipher between setups: a setup with the same cipher only loads the new key
    // and IV (no new cipher state, no allocation), which is what every page of the file cipher costs.
    const bool sameCipher = cipher == m_cipher;
    if (EVP_CipherInit_ex2(m_ctx, sameCipher ? nullptr : cipher, key, mode == ECB ? nullptr : (iv ? iv : zeroIv),
                           direction == Encrypt ? 1 : 0, nullptr) != 1) {
        m_cipher = nullptr;
        return RIJNDAEL_NOT_INITIALIZED;
    }
    if (!sameCipher) {
        EVP_CIPHER_CTX_set_padding(m_ctx, 0);
        m_cipher = cipher;
    }
    m_direction = direction;
    m_ready = true;
    return 0;
}

int Rijndael::process(int direction, const std::uint8_t* input, int inputLengthBits, std::uint8_t* output)
{
    if (!m_ready)
        return RIJNDAEL_NOT_INITIALIZED;
    if (m_direction != direction)
        return RIJNDAEL_BAD_DIRECTION;
    if (!input || inputLengthBits <= 0)
        return 0;
    const int blocks = inputLengthBits / 128;
    if (blocks == 0)
        return 0;
    int outLength = 0;
    if (EVP_CipherUpdate(m_ctx, output, &outLength, input, blocks * 16) != 1) {
        // The chaining state is lost with the call: nothing more goes through before the next Setup.
        m_ready = false;
        return RIJNDAEL_NOT_INITIALIZED;
    }
    return blocks * 128;
}

int Rijndael::EncryptData(const std::uint8_t* input, int inputLengthBits, std::uint8_t* output)
{
    return process(Encrypt, input, inputLengthBits, output);
}

int Rijndael::DecryptData(const std::uint8_t* input, int inputLengthBits, std::uint8_t* output)
{
    return process(Decrypt, input, inputLengthBits, output);
}

void Rijndael::Forget()
{
    if (m_ctx)
        EVP_CIPHER_CTX_reset(m_ctx);
    m_cipher = nullptr;
    m_ready = false;
}

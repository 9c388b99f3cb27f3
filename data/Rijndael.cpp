#include "data/Rijndael.h"

#include <openssl/evp.h>

namespace {

// Ciphers are fetched once; the fetched objects live for the whole process.
const EVP_CIPHER* cipherFor(int mode, int keyCode)
{
    static const char* const names[3][3] = {
        {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"},
        {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"},
        {"AES-128-CFB1", "AES-192-CFB1", "AES-256-CFB1"},
    };
    static EVP_CIPHER* fetched[3][3] = {};
    static bool done = [] {
        for (int m = 0; m < 3; ++m)
            for (int k = 0; k < 3; ++k)
                fetched[m][k] = EVP_CIPHER_fetch(nullptr, names[m][k], nullptr);
        return true;
    }();
    (void)done;
    return fetched[mode][keyCode];
}

} // namespace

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
    if (EVP_CipherUpdate(m_ctx, output, &outLength, input, blocks * 16) != 1)
        return RIJNDAEL_NOT_INITIALIZED;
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

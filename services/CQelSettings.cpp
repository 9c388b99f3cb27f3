/*
 * Keeps one settings record for the process and guards the mode-1 database key. The key lives in
 * an optional fixed array and is handed out only as a fresh heap copy. Its bytes are wiped with
 * OPENSSL_cleanse whenever it is replaced, cleared or reset, and when the record is destroyed.
 */
#include "services/CQelSettings.h"

#include <openssl/crypto.h>

CQelSettings& CQelSettings::GetInstance()
{
    // A function-local static is built on the first call, and C++11 makes that first construction
    // thread-safe.
    static CQelSettings instance;
    return instance;
}

CQelSettings::CQelSettings() = default;

CQelSettings::~CQelSettings() { ClearDatabaseKey(); }

int CQelSettings::SetEncryption(int mode)
{
    if (mode < 0 || mode > 2)
        return 0;
    m_encryption = mode;
    return mode;
}

bool CQelSettings::GetDatabaseKey(unsigned char*& key, int& length) const
{
    if (!m_key) {
        key = nullptr;
        length = 0;
        return false;
    }
    key = new unsigned char[kKeyLength];
    std::copy(m_key->begin(), m_key->end(), key);
    length = kKeyLength;
    return true;
}

void CQelSettings::SetDatabaseKey(std::array<unsigned char, kKeyLength>& key)
{
    // The previous key's bytes are wiped before the new ones replace them.
    ClearDatabaseKey();
    m_key = key;
    // The caller's array is wiped once it has been copied, so only the record holds the key.
    OPENSSL_cleanse(key.data(), key.size());
}

void CQelSettings::ClearDatabaseKey()
{
    if (m_key) {
        OPENSSL_cleanse(m_key->data(), m_key->size());
        m_key.reset();
    }
}

void CQelSettings::ResetToDefaults()
{
    ClearDatabaseKey();
    m_sounds = false;
    m_units = true;
    m_databasePath = QString::fromLatin1(kDefaultDatabasePath);
    m_graphics = 0;
    m_databaseConnection = false;
    m_cardReader = true;
    m_language = QStringLiteral("English.xml");
    m_logo.clear();
    m_encryption = 0;
    SetChaseStatistics(0, 0);
    SetMazeStatistics(0, 0, 0, 0);
    SetTennisStatistics(0, 0, 0);
    SetStepperStatistics(0, 0, 0);
    SetStaticStatistics(0, 0, 0);
}

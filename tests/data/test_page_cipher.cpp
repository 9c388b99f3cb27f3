// Known-answer tests of the page cipher's building blocks and key derivation.
#include "data/Codec.h"
#include "data/PageCrypto.h"
#include "data/Rijndael.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Known-answer and cross-check tests for the parts of the page cipher. MD5 and RC4 are checked
// against published vectors, the Rijndael class against standard AES vectors, and key padding, key
// derivation, page IVs and whole-page encryption against fixed bytes. The accelerated pagecrypto
// paths (MD5 lanes, AES-NI key expansion and CBC) are compared with the one-at-a-time results of
// Codec::Md5Digest and Rijndael, and a Codec object's cached per-page keys are compared with the
// stateless CryptPageAes. The feature-cap tests read KELVO_CPU_FEATURES_CAP and /proc/cpuinfo to
// work out which road each run should choose.
std::vector<std::uint8_t> hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    // Pairs are read only while two characters remain, so an odd trailing character is dropped;
    // each pair is parsed in base 16.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Lowercase digits, two per byte and high nibble first, to match the expected strings; for
// example, byte 0xE9 gives 'e9'.
std::string toHex(const std::uint8_t* data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    // Copies the characters without a terminator; an empty text gives an empty vector, so the MD5
    // of "" hashes zero bytes.
    return {text.begin(), text.end()};
}

TEST(PageCipherKnownAnswers, Md5OfRfc1321Suite)
{
    const struct { const char* input; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        const auto in = bytes(c.input);
        std::uint8_t digest[16];
        Codec::Md5Digest(in.data(), in.size(), digest);
        EXPECT_EQ(toHex(digest, 16), c.digest) << c.input;
    }
}

TEST(PageCipherKnownAnswers, Rc4InPlaceAndCopying)
{
    const struct { const char* key; const char* plain; const char* cipher; } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : cases) {
        const auto key = bytes(c.key);
        auto data = bytes(c.plain);
        std::vector<std::uint8_t> out(data.size());
        // The first pass writes into a separate buffer and the second into the input itself; both
        // must give the same bytes, so in-place use is supported.
        Codec::Rc4Crypt(key.data(), key.size(), data.data(), data.size(), out.data());
        EXPECT_EQ(toHex(out.data(), out.size()), c.cipher);
        Codec::Rc4Crypt(key.data(), key.size(), data.data(), data.size(), data.data());
        EXPECT_EQ(data, out);
    }
}

TEST(PageCipherKnownAnswers, Aes128Fips197AppendixC1)
{
    const auto key = hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = hex("00112233445566778899aabbccddeeff");
    std::uint8_t out[16];
    Rijndael aes;
    ASSERT_EQ(aes.Setup(Rijndael::ECB, Rijndael::Encrypt, key.data(), Rijndael::Key16Bytes), 0);
    // Lengths are given in bits: 128 bits is one 16-byte block, and the call returns the number of
    // bits it processed.
    EXPECT_EQ(aes.EncryptData(plain.data(), 128, out), 128);
    EXPECT_EQ(toHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // Setting up again with Decrypt turns the object around; decrypting in place restores the
    // plain block.
    ASSERT_EQ(aes.Setup(Rijndael::ECB, Rijndael::Decrypt, key.data(), Rijndael::Key16Bytes), 0);
    EXPECT_EQ(aes.DecryptData(out, 128, out), 128);
    EXPECT_EQ(toHex(out, 16), "00112233445566778899aabbccddeeff");
}

TEST(PageCipherKnownAnswers, CbcSp800_38aF21AcrossCallsAndBack)
{
    const auto key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                 "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    std::vector<std::uint8_t> out(64);
    Rijndael aes;
    ASSERT_EQ(aes.Setup(Rijndael::CBC, Rijndael::Encrypt, key.data(), Rijndael::Key16Bytes, iv.data()), 0);
    // The chain carries over from one call to the next.
    EXPECT_EQ(aes.EncryptData(plain.data(), 256, out.data()), 256);
    EXPECT_EQ(aes.EncryptData(plain.data() + 32, 256, out.data() + 32), 256);
    EXPECT_EQ(toHex(out.data(), 64), expected);
    ASSERT_EQ(aes.Setup(Rijndael::CBC, Rijndael::Decrypt, key.data(), Rijndael::Key16Bytes, iv.data()), 0);
    // One 512-bit call decrypts all four blocks produced by the two encrypt calls.
    EXPECT_EQ(aes.DecryptData(out.data(), 512, out.data()), 512);
    EXPECT_EQ(out, plain);
}

TEST(PageCipherKnownAnswers, RijndaelReportsMisuse)
{
    const auto key = hex("000102030405060708090a0b0c0d0e0f");
    std::uint8_t block[40] = {};
    Rijndael aes;
    // Before any Setup, every data call is refused.
    EXPECT_EQ(aes.EncryptData(block, 128, block), Rijndael::RIJNDAEL_NOT_INITIALIZED);
    EXPECT_EQ(aes.Setup(3, 0, key.data(), 0), Rijndael::RIJNDAEL_UNSUPPORTED_MODE);
    EXPECT_EQ(aes.Setup(1, 2, key.data(), 0), Rijndael::RIJNDAEL_UNSUPPORTED_DIRECTION);
    EXPECT_EQ(aes.Setup(1, 0, key.data(), 3), Rijndael::RIJNDAEL_UNSUPPORTED_KEY_LENGTH);
    EXPECT_EQ(aes.Setup(1, 0, nullptr, 0), Rijndael::RIJNDAEL_BAD_KEY);
    // A failed Setup leaves the object unable to process data.
    EXPECT_EQ(aes.EncryptData(block, 128, block), Rijndael::RIJNDAEL_NOT_INITIALIZED) << "failed Setup";
    ASSERT_EQ(aes.Setup(Rijndael::CBC, Rijndael::Encrypt, key.data(), 0), 0);
    // An object set up to encrypt refuses to decrypt.
    EXPECT_EQ(aes.DecryptData(block, 128, block), Rijndael::RIJNDAEL_BAD_DIRECTION);
    // A null input or zero bits processes nothing and returns 0 rather than an error code.
    EXPECT_EQ(aes.EncryptData(nullptr, 128, block), 0);
    EXPECT_EQ(aes.EncryptData(block, 0, block), 0);
    // 40 bytes are 320 bits, which is two whole blocks plus 8 bytes, so only 256 bits are
    // processed.
    EXPECT_EQ(aes.EncryptData(block, 40 * 8, block), 256) << "only whole blocks";
    EXPECT_EQ(aes.Setup(Rijndael::CFB1, Rijndael::Encrypt, key.data(), Rijndael::Key32Bytes - 1), 0);
}

// One object set up again and again (as the page cipher does for every page) gives what a fresh object
// gives for each setup: a new setup restarts the chain at its own IV, with its own key, direction and
// mode, even when the previous chain stopped midway, the previous setup failed or the object forgot its key.
TEST(PageCipherKnownAnswers, ReusedRijndaelMatchesAFreshOneForEverySetup)
{
    const auto keyA = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto keyB = hex("000102030405060708090a0b0c0d0e0f1011121314151617");
    const auto ivA = hex("000102030405060708090a0b0c0d0e0f");
    const auto ivB = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    std::vector<std::uint8_t> data(64);
    // The bytes i*37+5 wrap at 256, giving varied data instead of one repeated value.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + 5);
    const struct Step {
        int mode, direction, keyLength;
        const std::vector<std::uint8_t>* key;
        const std::vector<std::uint8_t>* iv;
        int bits; // processed after the setup
        bool valid;
        bool forgottenFirst = false; // the object forgets its key before this setup
    } steps[] = {
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyA, &ivA, 512, true},
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyA, &ivB, 512, true},    // new IV only
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyB, &ivB, 128, true},    // new key, chain cut
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyB, &ivB, 512, true},    // same setup again
        {Rijndael::CBC, Rijndael::Encrypt, Rijndael::Key16Bytes, &keyA, &ivA, 512, true},    // other direction
        {Rijndael::CBC, Rijndael::Encrypt, Rijndael::Key16Bytes, &keyA, nullptr, 512, true}, // zero IV
        {Rijndael::ECB, Rijndael::Encrypt, Rijndael::Key16Bytes, &keyA, &ivA, 512, true},    // other mode
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key24Bytes, &keyB, &ivA, 512, true},    // other key length
        {Rijndael::CFB1, Rijndael::Encrypt, Rijndael::Key16Bytes, &keyA, &ivA, 256, true},
        {Rijndael::CBC, Rijndael::Decrypt, 7, &keyA, &ivA, 512, false},                      // failed setup
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyA, &ivA, 512, true},
        {Rijndael::CBC, Rijndael::Decrypt, Rijndael::Key16Bytes, &keyA, &ivA, 512, true, true}, // after Forget
    };
    Rijndael reused;
    // One object goes through every step in order, so each step starts from whatever state the
    // step before left.
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        const Step& s = steps[n];
        SCOPED_TRACE("setup " + std::to_string(n));
        const std::uint8_t* iv = s.iv ? s.iv->data() : nullptr;
        // Forget must leave the object refusing data until the next Setup.
        if (s.forgottenFirst) {
            reused.Forget();
            EXPECT_EQ(reused.DecryptData(data.data(), 128, data.data()), Rijndael::RIJNDAEL_NOT_INITIALIZED);
        }
        const int rc = reused.Setup(s.mode, s.direction, s.key->data(), s.keyLength, iv);
        // Key length 7 is refused, and the object must then refuse data instead of keeping the
        // previous step's setup.
        if (!s.valid) {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(reused.DecryptData(data.data(), 128, data.data()), Rijndael::RIJNDAEL_NOT_INITIALIZED);
            continue;
        }
        ASSERT_EQ(rc, 0);
        // A new object with the same setup provides the reference bytes.
        Rijndael fresh;
        ASSERT_EQ(fresh.Setup(s.mode, s.direction, s.key->data(), s.keyLength, iv), 0);
        std::vector<std::uint8_t> got(data.size()), want(data.size());
        // Encrypt steps call EncryptData and the others call DecryptData, because the object
        // refuses the wrong direction.
        const bool encrypt = s.direction == Rijndael::Encrypt;
        EXPECT_EQ(encrypt ? reused.EncryptData(data.data(), s.bits, got.data())
                          : reused.DecryptData(data.data(), s.bits, got.data()),
                  s.bits);
        EXPECT_EQ(encrypt ? fresh.EncryptData(data.data(), s.bits, want.data())
                          : fresh.DecryptData(data.data(), s.bits, want.data()),
                  s.bits);
        // Comparing as hex gives a readable difference when the bytes disagree.
        EXPECT_EQ(toHex(got.data(), got.size()), toHex(want.data(), want.size()));
    }
}

TEST(PageCipherKnownAnswers, PaddingCutsAndFills)
{
    std::uint8_t out[32];
    // A null text of length 0 gives the 32-byte pad on its own.
    Codec::PadKeyText(nullptr, 0, out);
    EXPECT_EQ(toHex(out, 32), "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    const auto three = bytes("abc");
    // 'abc' appears as its 3 bytes followed by the first 29 bytes of that pad: the input comes
    // first, the pad fills the rest, and the output is cut at 32.
    Codec::PadKeyText(three.data(), 3, out);
    EXPECT_EQ(toHex(out, 32), "61626328bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe64");
}

TEST(PageCipherKnownAnswers, FileKeys)
{
    std::vector<std::uint8_t> key(40);
    for (int i = 0; i < 40; ++i)
        key[i] = static_cast<std::uint8_t>(i);
    // A null key of length 0 is accepted and still gives a key.
    EXPECT_EQ(toHex(Codec::DeriveKey(nullptr, 0).data(), 16), "1ed0b3d11eb935d323e975766e80cc70");
    EXPECT_EQ(toHex(Codec::DeriveKey(key.data(), 16).data(), 16), "6f27390c4f18b65d4c1dca626d7ad304");
    EXPECT_EQ(toHex(Codec::DeriveKey(key.data(), 40).data(), 16), "5e135cc6753523e3f7fdf58f842342a8");
    // Only the first 32 key bytes count: 40 and 32 bytes give the same key, while 31 bytes give a
    // different one.
    EXPECT_EQ(Codec::DeriveKey(key.data(), 40), Codec::DeriveKey(key.data(), 32));
    EXPECT_NE(Codec::DeriveKey(key.data(), 31), Codec::DeriveKey(key.data(), 32));
}

TEST(PageCipherKnownAnswers, PageIvsAndPageCipher)
{
    std::uint8_t iv[16];
    const struct { std::uint32_t page; const char* iv; } cases[] = {
        {1, "20d7420f9c37a35dca6fe92a1c6999a9"},
        {2, "b2547aac5270eef583e1d267a725d988"},
        {0x7FFFFFFF, "6abc3213cd9d9cf5ba60c9c19e007943"}, // seed past the signed range
    };
    // Each page number maps to its own 16-byte IV.
    for (const auto& c : cases) {
        Codec::PageIv(c.page, iv);
        EXPECT_EQ(toHex(iv, 16), c.iv) << c.page;
    }

    std::uint8_t key16[16];
    for (int i = 0; i < 16; ++i)
        key16[i] = static_cast<std::uint8_t>(i);
    // The file key comes from bytes 0..15; page 5 encrypted with it must give one known 32-byte
    // result on both roads.
    const Codec::Key fileKey = Codec::DeriveKey(key16, 16);
    std::uint8_t page[32], out[32];
    for (int i = 0; i < 32; ++i)
        page[i] = static_cast<std::uint8_t>(i);
    // The fast road and the plain one (libcrypto, one MD5 at a time) give the known bytes.
    Rijndael aes;
    // Passing a Rijndael object selects the plain road; without one, the fast road runs.
    for (const bool plainRoad : {false, true}) {
        SCOPED_TRACE(plainRoad ? "Rijndael" : "fast");
        if (plainRoad)
            ASSERT_TRUE(Codec::CryptPageAes(5, true, fileKey, page, 32, out, aes));
        else
            ASSERT_TRUE(Codec::CryptPageAes(5, true, fileKey, page, 32, out));
        EXPECT_EQ(toHex(out, 32), "248d12aff6536f868e3a0bdf7cc67fae3d90f5d9d0473ba57ee4335a8ca15d2a");
        // Decryption reads and writes the same buffer, so page 5 must come back whole in place.
        if (plainRoad)
            ASSERT_TRUE(Codec::CryptPageAes(5, false, fileKey, out, 32, out, aes));
        else
            ASSERT_TRUE(Codec::CryptPageAes(5, false, fileKey, out, 32, out));
        EXPECT_EQ(toHex(out, 32), toHex(page, 32));
    }
}

// The MD5 lanes against one digest at a time: every input length that fits one block, in every lane
// position and with every number of lanes used.
TEST(PageCipherKnownAnswers, Md5LanesGiveTheDigestOfEachInput)
{
    std::vector<std::vector<std::uint8_t>> inputs;
    for (std::size_t length = 0; length <= pagecrypto::kMd5MaxOneBlock; ++length) {
        std::vector<std::uint8_t> in(length);
        for (std::size_t i = 0; i < length; ++i)
            in[i] = static_cast<std::uint8_t>(length * 31 + i * 7);
        inputs.push_back(in);
    }
    for (int count = 1; count <= pagecrypto::kMd5Lanes; ++count) {
        // Inputs are taken count at a time; the last group may hold fewer, so used can be below
        // count.
        for (std::size_t first = 0; first < inputs.size(); first += static_cast<std::size_t>(count)) {
            const std::uint8_t* pointers[pagecrypto::kMd5Lanes];
            std::size_t lengths[pagecrypto::kMd5Lanes];
            int used = 0;
            for (; used < count && first + static_cast<std::size_t>(used) < inputs.size(); ++used) {
                pointers[used] = inputs[first + static_cast<std::size_t>(used)].data();
                lengths[used] = inputs[first + static_cast<std::size_t>(used)].size();
            }
            std::uint8_t digests[pagecrypto::kMd5Lanes][16];
            // All used lanes are hashed in one call, and each digest must equal Md5Digest of that
            // lane's input alone.
            pagecrypto::Md5Lanes(pointers, lengths, used, digests);
            for (int lane = 0; lane < used; ++lane) {
                SCOPED_TRACE(::testing::Message() << count << " lanes, length " << lengths[lane]);
                std::uint8_t expected[16];
                Codec::Md5Digest(pointers[lane], lengths[lane], expected);
                EXPECT_EQ(toHex(digests[lane], 16), toHex(expected, 16));
            }
        }
    }
}

// AES-128-CBC with AES-NI against libcrypto: lengths that end inside and at the edge of the wide
// groups (16 and 8 blocks), in place and into another buffer, both directions.
TEST(PageCipherKnownAnswers, AesNiCbcMatchesLibcrypto)
{
    if (!pagecrypto::HasAesNi())
        GTEST_SKIP() << "no AES-NI on this processor";
    // A fixed seed keeps the keys, IVs and data the same on every run.
    std::mt19937 random(5);
    // 16 bytes is one block; 112, 128 and 144 are 7, 8 and 9 blocks, around a group of 8; 240, 256
    // and 272 are 15, 16 and 17 blocks, around a group of 16; the larger lengths span many groups.
    for (const std::size_t length : {16u, 112u, 128u, 144u, 240u, 256u, 272u, 1008u, 1024u, 4096u, 65536u}) {
        std::uint8_t key[1][16], iv[16];
        for (auto& b : key[0])
            b = static_cast<std::uint8_t>(random());
        for (auto& b : iv)
            b = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> plain(length), expected(length), got(length);
        for (auto& b : plain)
            b = static_cast<std::uint8_t>(random());
        std::uint8_t schedule[pagecrypto::kAesScheduleBytes];
        std::uint8_t* const schedules[1] = {schedule};
        // Keys are passed as an array of 16-byte keys, hence key[1][16] for a single key.
        pagecrypto::Aes128ExpandKeys(key, 1, schedules);
        for (const bool encrypt : {true, false}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(::testing::Message() << length << " bytes, " << (encrypt ? "encrypt" : "decrypt")
                                                  << (inPlace ? ", in place" : ""));
                Rijndael aes;
                // Rijndael CBC with the same key and IV gives the expected bytes.
                ASSERT_EQ(aes.Setup(Rijndael::CBC, encrypt ? Rijndael::Encrypt : Rijndael::Decrypt, key[0],
                                    Rijndael::Key16Bytes, iv),
                          0);
                const int bits = static_cast<int>(length * 8);
                if (encrypt)
                    aes.EncryptData(plain.data(), bits, expected.data());
                else
                    aes.DecryptData(plain.data(), bits, expected.data());
                std::uint8_t* out = got.data();
                // In place, the input is first copied into got and the output goes to that same
                // buffer; the pointer is taken again after the copy.
                if (inPlace) {
                    got = plain;
                    out = got.data();
                }
                const std::uint8_t* in = inPlace ? got.data() : plain.data();
                // Each call starts from the IV passed in, just as the fresh Rijndael object does.
                if (encrypt)
                    pagecrypto::Aes128CbcEncrypt(schedule, iv, in, length, out);
                else
                    pagecrypto::Aes128CbcDecrypt(schedule, iv, in, length, out);
                EXPECT_EQ(got, expected);
            }
        }
    }
}

// Keys expanded side by side (more than one group of them) give each key's own schedule.
TEST(PageCipherKnownAnswers, KeysExpandedSideBySideMatchOneByOne)
{
    if (!pagecrypto::HasAesNi())
        GTEST_SKIP() << "no AES-NI on this processor";
    constexpr int kKeys = 11;
    std::uint8_t keys[kKeys][16];
    for (int k = 0; k < kKeys; ++k)
        for (int i = 0; i < 16; ++i)
            keys[k][i] = static_cast<std::uint8_t>(k * 17 + i * 3);
    std::uint8_t together[kKeys][pagecrypto::kAesScheduleBytes];
    std::uint8_t* pointers[kKeys];
    for (int k = 0; k < kKeys; ++k)
        pointers[k] = together[k];
    // All 11 keys are expanded in one call, each into its own buffer.
    pagecrypto::Aes128ExpandKeys(keys, kKeys, pointers);
    for (int k = 0; k < kKeys; ++k) {
        std::uint8_t alone[pagecrypto::kAesScheduleBytes];
        std::uint8_t* const one[1] = {alone};
        // &keys[k] points at one 16-byte key row, so this expands that key alone.
        pagecrypto::Aes128ExpandKeys(&keys[k], 1, one);
        EXPECT_EQ(toHex(together[k], sizeof alone), toHex(alone, sizeof alone)) << "key " << k;
    }
    // FIPS-197 A.1: the last round key of 2b7e151628aed2a6abf7158809cf4f3c.
    const auto fips = hex("2b7e151628aed2a6abf7158809cf4f3c");
    std::uint8_t key[1][16];
    std::copy(fips.begin(), fips.end(), key[0]);
    std::uint8_t schedule[pagecrypto::kAesScheduleBytes];
    std::uint8_t* const one[1] = {schedule};
    pagecrypto::Aes128ExpandKeys(key, 1, one);
    // An AES-128 schedule holds 11 round keys of 16 bytes each; the last one starts at byte 160,
    // which is 10 × 16.
    EXPECT_EQ(toHex(schedule + 160, 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

// A codec keeps the key material of pages it used (the last ones with their round keys, every page's
// key besides; the IVs are kept for the process) and works out that of the next pages ahead; after a key change, for pages that
// share a slot, pages met again after their slot was taken, and at the end of the page numbers, every
// page must still come out as the plain road (libcrypto, one MD5 at a time) makes it.
TEST(PageCipherKnownAnswers, CodecGivesTheStatelessBytesAcrossKeyChangesAndSlotReuse)
{
    // Key A is the bytes 0..15; key B flips the high four bits of each of those bytes.
    std::uint8_t keyA[16], keyB[16];
    for (int i = 0; i < 16; ++i) {
        keyA[i] = static_cast<std::uint8_t>(i);
        keyB[i] = static_cast<std::uint8_t>(0xF0 ^ i);
    }
    Codec codec;
    Rijndael aes;
    std::vector<std::uint8_t> page(1024), expected(1024), got(1024);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i * 7);
    // Each pair of revisited pages differs by 256: 1 and 257, 3 and 259, and (1<<20)-2 and
    // (1<<20)+254.
    const struct { const std::uint8_t* key; std::uint32_t page; } steps[] = {
        {keyA, 1}, {keyA, 257}, {keyA, 1}, // 1 and 257 share a slot
        {keyB, 1}, {keyB, 257}, {keyA, 257}, {keyA, 2},
        {keyA, 3}, {keyA, 259}, {keyA, 3}, // 3 known with key A, its slot taken by 259
        {keyA, 0xFFFFFFFE}, {keyA, 0xFFFFFFFF}, // no pages ahead past the last page number
        {keyA, (1u << 20) - 2}, {keyA, (1u << 20) + 254}, {keyA, (1u << 20) - 2}, // beyond the pages kept
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "page " << s.page << (s.key == keyA ? " key A" : " key B"));
        // Read and write keys are derived on every step, even when the key has not changed, so a
        // repeated derivation is checked too.
        codec.DeriveReadKey(s.key, 16);
        codec.DeriveWriteKey(s.key, 16);
        const Codec::Key fileKey = Codec::DeriveKey(s.key, 16);
        // The reference bytes come from the stateless function on the plain road, selected by
        // passing a Rijndael object.
        ASSERT_TRUE(Codec::CryptPageAes(s.page, true, fileKey, page.data(), page.size(), expected.data(), aes));
        got = page;
        // got starts as a copy of the page because EncryptPage works in place.
        ASSERT_TRUE(codec.EncryptPage(s.page, got.data(), got.size()));
        EXPECT_EQ(got, expected);
        // Decrypting in place must restore the original page.
        ASSERT_TRUE(codec.DecryptPage(s.page, got.data(), got.size()));
        EXPECT_EQ(got, page);
        ASSERT_TRUE(codec.EncryptPageTo(s.page, page.data(), page.size(), got.data()));
        EXPECT_EQ(got, expected) << "into another buffer";
    }
}

// The names a cap is given by, and texts that name none (no cap then).
TEST(PageCipherFeatureCap, LevelsByName)
{
    using pagecrypto::FeatureLevel;
    // Matching ignores case ('AVX2', 'AesNi') but not extra characters: a trailing space, 'avx' or
    // any other name gives no cap.
    const struct { const char* text; std::optional<FeatureLevel> level; } cases[] = {
        {"baseline", FeatureLevel::Baseline}, {"aesni", FeatureLevel::AesNi}, {"avx2", FeatureLevel::Avx2},
        {"vaes", FeatureLevel::Vaes},         {"avx512", FeatureLevel::Avx512}, {"AVX2", FeatureLevel::Avx2},
        {"AesNi", FeatureLevel::AesNi},       {"", std::nullopt},               {"avx", std::nullopt},
        {"sse2", std::nullopt},               {"avx2 ", std::nullopt},          {"x86-64-v3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(pagecrypto::ParseFeatureCap(c.text), c.level);
    }
    // A null text also gives no cap.
    EXPECT_EQ(pagecrypto::ParseFeatureCap(nullptr), std::nullopt);
    EXPECT_STREQ(pagecrypto::FeatureCapNames(), "baseline, aesni, avx2, vaes, avx512");
}

// The flags of the first processor in /proc/cpuinfo (empty where there is none).
std::set<std::string> processorFlags()
{
    // If the file cannot be opened, the loop reads nothing and the empty set is returned.
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // rfind starting at position 0 can only match at the start of the line, so this is a
        // starts-with test.
        if (line.rfind("flags", 0) != 0)
            continue;
        // The flags are the words after the first colon; if the line has no colon, npos + 1 wraps
        // to 0 and the whole line is split.
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string w; words >> w;)
            flags.insert(w);
        // Returns at the first flags line, which belongs to the first processor.
        return flags;
    }
    return {};
}

// CTest runs the cipher's tests without a cap and again under each cap (KELVO_CPU_FEATURES_CAP): each
// run takes the roads its cap allows on this processor, as the processor's own flags say.
TEST(PageCipherFeatureCap, ChosenRoadsFollowTheCapAndTheProcessor)
{
    using pagecrypto::AesRoad;
    using pagecrypto::Md5Road;
    const char* capText = std::getenv("KELVO_CPU_FEATURES_CAP");
    // An unset variable counts as no cap, which is the row with the empty name.
    const std::string cap = capText ? capText : "";
    const auto flags = processorFlags();
    const auto has = [&](const char* flag) { return flags.count(flag) > 0; };
    // VAES counts only when the AES and AVX2 flags are also present; AVX-512 needs AVX2 and all
    // five listed subsets.
    const bool aes = has("aes"), avx2 = has("avx2"), vaes = aes && avx2 && has("vaes");
    const bool avx512 = avx2 && has("avx512f") && has("avx512bw") && has("avx512cd") && has("avx512dq") &&
                        has("avx512vl");
    // With no cap, MD5 takes the widest lanes the flags allow and AES takes the fastest road.
    const Md5Road widest = avx512 ? Md5Road::Avx512 : avx2 ? Md5Road::Avx2 : Md5Road::Plain;
    const AesRoad fastest = vaes ? AesRoad::Vaes : aes ? AesRoad::AesNi : AesRoad::Libcrypto;
    // Each cap allows roads up to its own level: 'aesni' keeps MD5 plain, 'avx2' allows AVX2 MD5
    // but not VAES, and 'vaes' allows VAES but not AVX-512 MD5.
    const struct { const char* cap; Md5Road md5; AesRoad aes; } rows[] = {
        {"", widest, fastest},
        {"baseline", Md5Road::Plain, AesRoad::Libcrypto},
        {"aesni", Md5Road::Plain, aes ? AesRoad::AesNi : AesRoad::Libcrypto},
        {"avx2", avx2 ? Md5Road::Avx2 : Md5Road::Plain, aes ? AesRoad::AesNi : AesRoad::Libcrypto},
        {"vaes", avx2 ? Md5Road::Avx2 : Md5Road::Plain, fastest},
        {"avx512", widest, fastest},
    };
    for (const auto& row : rows) {
        // Only the row for the current cap is checked, after which the test returns.
        if (cap != row.cap)
            continue;
        SCOPED_TRACE("cap \"" + cap + "\"");
        EXPECT_EQ(static_cast<int>(pagecrypto::ChosenMd5Road()), static_cast<int>(row.md5));
        EXPECT_EQ(static_cast<int>(pagecrypto::ChosenAesRoad()), static_cast<int>(row.aes));
        // HasAesNi is true exactly when the chosen AES road is not libcrypto, so a cap can hide
        // AES-NI from it.
        EXPECT_EQ(pagecrypto::HasAesNi(), row.aes != AesRoad::Libcrypto);
        return;
    }
    // A cap text that matches no row skips the test instead of failing it.
    GTEST_SKIP() << "KELVO_CPU_FEATURES_CAP=\"" << cap << "\" names no level";
}

} // namespace

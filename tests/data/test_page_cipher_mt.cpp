// Codecs on several threads take the IVs of the same pages, which the process keeps once made: each
// page comes out as the plain road (libcrypto, one MD5 at a time) makes it, whichever thread made them.
#include "data/Codec.h"
#include "data/Rijndael.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(PageCipherThreads, CodecsOnSeveralThreadsShareTheKeptIvs)
{
    // Pages no other test of this program uses, so that the threads race to make their IVs.
    constexpr std::uint32_t kFirst = 700001;
    constexpr std::uint32_t kPages = 1024;
    constexpr int kThreads = 4;
    std::uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<std::uint8_t>(0x5A ^ i);
    const Codec::Key fileKey = Codec::DeriveKey(key, 16);
    std::vector<std::uint8_t> page(1024);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i * 13);

    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Codec codec;
            codec.isEncrypted = codec.hasReadKey = codec.hasWriteKey = true;
            codec.DeriveReadKey(key, 16);
            codec.DeriveWriteKey(key, 16);
            Rijndael aes;
            std::vector<std::uint8_t> got(page.size()), expected(page.size());
            // Each thread walks the pages from another start, so that every chunk is wanted by several
            // threads at about the same time.
            for (std::uint32_t n = 0; n < kPages; ++n) {
                const std::uint32_t number = kFirst + (n + static_cast<std::uint32_t>(t) * 97) % kPages;
                const bool enciphered =
                    codec.EncryptPageTo(number, page.data(), page.size(), got.data()) &&
                    Codec::CryptPageAes(number, true, fileKey, page.data(), page.size(), expected.data(), aes);
                if (!enciphered || got != expected)
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace

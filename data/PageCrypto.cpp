#include "data/PageCrypto.h"

#include "port/LittleEndian.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#if defined(__x86_64__) || defined(__i386__)
#define KELVO_PAGECRYPTO_X86 1
#include <immintrin.h>
#endif

namespace pagecrypto {
namespace {

// What this processor offers, asked once.
struct CpuFeatures {
    bool aesNi = false;
    bool vaes = false;
    bool avx2 = false;
    bool avx512 = false; // the x86-64-v4 level: AVX-512 F, BW, CD, DQ, VL
};

// The cap set in the environment; no cap when unset, empty or not a level's name (which is said once).
FeatureLevel capFromEnvironment()
{
    const char* text = std::getenv("KELVO_CPU_FEATURES_CAP");
    if (!text || !*text)
        return FeatureLevel::Avx512;
    if (const auto level = ParseFeatureCap(text))
        return *level;
    std::fprintf(stderr, "Kelvo: KELVO_CPU_FEATURES_CAP=\"%s\" is not one of %s; the page cipher uses every "
                 "feature of the processor\n", text, FeatureCapNames());
    return FeatureLevel::Avx512;
}

CpuFeatures capped(CpuFeatures f, FeatureLevel cap)
{
    if (cap < FeatureLevel::AesNi)
        f.aesNi = false;
    if (cap < FeatureLevel::Avx2)
        f.avx2 = false;
    if (cap < FeatureLevel::Vaes || !f.aesNi || !f.avx2)
        f.vaes = false;
    if (cap < FeatureLevel::Avx512)
        f.avx512 = false;
    return f;
}

const CpuFeatures& cpu()
{
    static const CpuFeatures features = [] {
        CpuFeatures f;
#ifdef KELVO_PAGECRYPTO_X86
        __builtin_cpu_init();
        f.aesNi = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
        f.avx2 = __builtin_cpu_supports("avx2");
        f.vaes = f.aesNi && f.avx2 && __builtin_cpu_supports("vaes");
        f.avx512 = __builtin_cpu_supports("x86-64-v4");
#endif
        return capped(f, capFromEnvironment());
    }();
    return features;
}

// ---- Key material out of the vector registers ----
//
// Key bytes pass through the vector registers: the file key and the page keys on their way into and out
// of the MD5 lanes (and in every copy that the C library's memcpy makes of them), the round keys in the AES
// steps. A register keeps its value until something else is put there, and the next signal frame (or the
// next lazily bound call) writes every register into the stack, where it stays. So the routines here that
// handle key material clear the vector registers before they return: every one the processor has, whatever
// the cap, since the C library's routines use the widest there are.

#ifdef KELVO_PAGECRYPTO_X86
#define KELVO_EACH_0_15(f) f(0) f(1) f(2) f(3) f(4) f(5) f(6) f(7) f(8) f(9) f(10) f(11) f(12) f(13) f(14) f(15)
#define KELVO_EACH_16_31(f)                                                                                    \
    f(16) f(17) f(18) f(19) f(20) f(21) f(22) f(23) f(24) f(25) f(26) f(27) f(28) f(29) f(30) f(31)
#define KELVO_NAME(n) "xmm" #n,
#define KELVO_XMM_0_15 KELVO_EACH_0_15(KELVO_NAME) "memory"
#define KELVO_XMM_0_31 KELVO_EACH_0_15(KELVO_NAME) KELVO_EACH_16_31(KELVO_NAME) "memory"
// A VEX or EVEX write of a register's xmm part clears the rest of it (ymm, zmm) too; the EVEX form of the
// registers 16 to 31 needs AVX-512 VL, and without it the zmm form does the same. (vzeroall would clear
// only the first 16, and costs more.)
#define KELVO_ZERO_SSE(n) "pxor %%xmm" #n ", %%xmm" #n "\n\t"
#define KELVO_ZERO_VEX(n) "vpxor %%xmm" #n ", %%xmm" #n ", %%xmm" #n "\n\t"
#define KELVO_ZERO_EVEX(n) "vpxord %%xmm" #n ", %%xmm" #n ", %%xmm" #n "\n\t"
#define KELVO_ZERO_EVEX_WIDE(n) "vpxord %%zmm" #n ", %%zmm" #n ", %%zmm" #n "\n\t"

__attribute__((noinline)) void clearSseRegisters()
{
    asm volatile(KELVO_EACH_0_15(KELVO_ZERO_SSE) ::: KELVO_XMM_0_15);
}

__attribute__((noinline, target("avx"))) void clearAvxRegisters()
{
    asm volatile(KELVO_EACH_0_15(KELVO_ZERO_VEX) ::: KELVO_XMM_0_15);
}

__attribute__((noinline, target("avx512f,avx512vl"))) void clearAvx512Registers()
{
    asm volatile(KELVO_EACH_0_15(KELVO_ZERO_VEX) KELVO_EACH_16_31(KELVO_ZERO_EVEX) ::: KELVO_XMM_0_31);
}

__attribute__((noinline, target("avx512f"))) void clearAvx512RegistersWithoutVl()
{
    asm volatile(KELVO_EACH_0_15(KELVO_ZERO_VEX) KELVO_EACH_16_31(KELVO_ZERO_EVEX_WIDE) ::: KELVO_XMM_0_31);
}

#undef KELVO_ZERO_EVEX_WIDE
#undef KELVO_ZERO_EVEX
#undef KELVO_ZERO_VEX
#undef KELVO_ZERO_SSE
#undef KELVO_XMM_0_31
#undef KELVO_XMM_0_15
#undef KELVO_NAME
#undef KELVO_EACH_16_31
#undef KELVO_EACH_0_15

void clearVectorRegisters()
{
    using Clear = void (*)();
    // What the processor has (and the system saves), asked once: not capped.
    static const Clear chosen = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f"))
            return __builtin_cpu_supports("avx512vl") ? clearAvx512Registers : clearAvx512RegistersWithoutVl;
        if (__builtin_cpu_supports("avx"))
            return clearAvxRegisters;
        return clearSseRegisters;
    }();
    chosen();
}
#else
void clearVectorRegisters() {}
#endif

// ---- MD5 (RFC 1321), one block per lane ----

typedef std::uint32_t Lanes __attribute__((vector_size(4 * kMd5Lanes)));

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The 64 steps over one block of every lane: words[w] holds word w of each lane's block. Each step
// waits for the one before, so the lanes are what runs in parallel: one AVX-512 register (with its
// rotate) where the processor has it, two AVX2 or four SSE2 registers side by side otherwise.
__attribute__((always_inline)) inline void md5Steps(const Lanes* words, Lanes* state)
{
    Lanes a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        Lanes f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const int s = kShift[i / 16][i % 4];
        const Lanes x = a + f + kSine[i] + words[g];
        a = d;
        d = c;
        c = b;
        b = b + ((x << s) | (x >> (32 - s)));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// The variants are chosen by hand at the first call, not by the loader (an ifunc resolver would run
// before a sanitizer's runtime is ready).
using Md5Block = void (*)(const Lanes*, Lanes*);

void md5BlockDefault(const Lanes* words, Lanes* state)
{
    md5Steps(words, state);
}

#ifdef KELVO_PAGECRYPTO_X86
__attribute__((target("avx2"))) void md5BlockAvx2(const Lanes* words, Lanes* state)
{
    md5Steps(words, state);
}

__attribute__((target("arch=x86-64-v4"))) void md5BlockAvx512(const Lanes* words, Lanes* state)
{
    md5Steps(words, state);
}
#endif

Md5Block md5Block()
{
    static const Md5Block chosen = [] {
#ifdef KELVO_PAGECRYPTO_X86
        if (cpu().avx512)
            return md5BlockAvx512;
        if (cpu().avx2)
            return md5BlockAvx2;
#endif
        return md5BlockDefault;
    }();
    return chosen;
}

#ifdef KELVO_PAGECRYPTO_X86
// ---- AES-128 with AES-NI ----

__attribute__((target("aes,sse2"))) inline __m128i expandStep(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// Each round key is made from the one before as it stands in the schedule, and stored there at once: no
// copy of a schedule is kept on the stack (where the compiler would spill such an array, and nothing would
// wipe it).
#define KELVO_EXPAND(r, rcon)                                                                                \
    for (int i = 0; i < n; ++i) {                                                                            \
        const __m128i previous =                                                                             \
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedules[i] + 16 * (r - 1)));                  \
        _mm_storeu_si128(reinterpret_cast<__m128i*>(schedules[i] + 16 * r),                                  \
                         expandStep(previous, _mm_aeskeygenassist_si128(previous, rcon)));                   \
    }

// Up to eight keys at a time: the steps of one key wait for each other, those of different keys do not.
__attribute__((target("aes,sse2"))) void expandKeys(const std::uint8_t (*keys)[16], int n,
                                                    std::uint8_t* const* schedules)
{
    for (int i = 0; i < n; ++i)
        std::memcpy(schedules[i], keys[i], 16);
    KELVO_EXPAND(1, 0x01);
    KELVO_EXPAND(2, 0x02);
    KELVO_EXPAND(3, 0x04);
    KELVO_EXPAND(4, 0x08);
    KELVO_EXPAND(5, 0x10);
    KELVO_EXPAND(6, 0x20);
    KELVO_EXPAND(7, 0x40);
    KELVO_EXPAND(8, 0x80);
    KELVO_EXPAND(9, 0x1b);
    KELVO_EXPAND(10, 0x36);
}

#undef KELVO_EXPAND

// CBC decryption of whole groups of 16 blocks, two blocks to an instruction (VAES). Answers the bytes
// done; chain is the cipher block before the next one. Each round key is taken from dk as it is needed.
__attribute__((target("vaes,avx2,aes"))) std::size_t decryptWide(const volatile __m128i dk[11], __m128i& chain,
                                                                 const std::uint8_t* input, std::size_t length,
                                                                 std::uint8_t* output)
{
    constexpr int kWide = 8;
    std::size_t at = 0;
    for (; at + 32 * kWide <= length; at += 32 * kWide) {
        const std::uint8_t* src = input + at;
        // Every cipher block of the group and the blocks they chain with are loaded before any output
        // is stored (in place).
        __m256i x[kWide], previous[kWide];
        const __m256i first = _mm256_broadcastsi128_si256(dk[0]);
#pragma GCC unroll 8
        for (int i = 0; i < kWide; ++i)
            x[i] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * i)), first);
        previous[0] = _mm256_inserti128_si256(_mm256_castsi128_si256(chain),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), 1);
        for (int i = 1; i < kWide; ++i)
            previous[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * i - 16));
        chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32 * kWide - 16));
        for (int r = 1; r < 10; ++r) {
            const __m256i key = _mm256_broadcastsi128_si256(dk[r]);
#pragma GCC unroll 8
            for (int i = 0; i < kWide; ++i)
                x[i] = _mm256_aesdec_epi128(x[i], key);
        }
        const __m256i last = _mm256_broadcastsi128_si256(dk[10]);
#pragma GCC unroll 8
        for (int i = 0; i < kWide; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + at + 32 * i),
                                _mm256_xor_si256(_mm256_aesdeclast_epi128(x[i], last), previous[i]));
    }
    return at;
}
#endif

} // namespace

namespace {

constexpr struct {
    const char* name;
    FeatureLevel level;
} kFeatureLevels[] = {
    {"baseline", FeatureLevel::Baseline}, {"aesni", FeatureLevel::AesNi}, {"avx2", FeatureLevel::Avx2},
    {"vaes", FeatureLevel::Vaes},         {"avx512", FeatureLevel::Avx512},
};

} // namespace

std::optional<FeatureLevel> ParseFeatureCap(const char* text)
{
    for (const auto& l : kFeatureLevels)
        if (text && strcasecmp(text, l.name) == 0)
            return l.level;
    return std::nullopt;
}

const char* FeatureCapNames()
{
    static const std::string names = [] {
        std::string all;
        for (const auto& l : kFeatureLevels)
            all += (all.empty() ? "" : ", ") + std::string(l.name);
        return all;
    }();
    return names.c_str();
}

Md5Road ChosenMd5Road()
{
#ifdef KELVO_PAGECRYPTO_X86
    if (md5Block() == md5BlockAvx512)
        return Md5Road::Avx512;
    if (md5Block() == md5BlockAvx2)
        return Md5Road::Avx2;
#endif
    return Md5Road::Plain;
}

AesRoad ChosenAesRoad()
{
    if (!HasAesNi())
        return AesRoad::Libcrypto;
    return cpu().vaes ? AesRoad::Vaes : AesRoad::AesNi;
}

namespace {

// The digests of the lanes, word by word: vectorised, this gathers a lane's four words into one register,
// which the compiler may spill to the stack, and a digest may be a key (a page key) that must not stay there.
__attribute__((noinline, optimize("no-tree-vectorize"))) void storeDigests(const Lanes* state, int count,
                                                                          std::uint8_t (*digests)[16])
{
    for (int lane = 0; lane < count; ++lane)
        for (int i = 0; i < 4; ++i)
            port::putLe32(digests[lane] + 4 * i, state[i][lane]);
}

} // namespace

void Md5Lanes(const std::uint8_t* const* inputs, const std::size_t* lengths, int count, std::uint8_t (*digests)[16])
{
    // Each lane's block: the input, the 0x80 marker, zeros, the length in bits (little-endian); laid out
    // word by word across the lanes.
    Lanes words[16] = {};
    std::uint32_t block[16];
    for (int lane = 0; lane < count; ++lane) {
        const std::size_t n = lengths[lane];
        // Whole words only: a word read over bytes just stored one by one waits for them to drain.
        std::memset(block, 0, sizeof block);
        if (n > 0)
            std::memcpy(block, inputs[lane], n);
        if constexpr (std::endian::native != std::endian::little)
            for (std::size_t w = 0; w < (n + 3) / 4; ++w)
                block[w] = port::le32(reinterpret_cast<const std::uint8_t*>(&block[w]));
        block[n / 4] |= 0x80u << (8 * (n % 4));
        block[14] = static_cast<std::uint32_t>(n * 8);
        for (int w = 0; w < 16; ++w)
            words[w][lane] = block[w];
    }
    Lanes state[4];
    const std::uint32_t init[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (int i = 0; i < 4; ++i)
        state[i] = Lanes{} + init[i];
    md5Block()(words, state);
    storeDigests(state, count, digests);
    // The inputs may hold key bytes (the page cipher's file key fills the first 16 bytes), and the digests
    // may be keys (the page keys).
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(words, sizeof words[0] * 4);
    OPENSSL_cleanse(state, sizeof state);
    clearVectorRegisters();
}

#if defined(__x86_64__)
bool SameKey(const std::uint8_t* a, const std::uint8_t* b)
{
    // Each register ends up with the difference of two halves: zero where the keys are the same.
    std::uint64_t low, high;
    asm("movq (%[a]), %[low]\n\t"
        "xorq (%[b]), %[low]\n\t"
        "movq 8(%[a]), %[high]\n\t"
        "xorq 8(%[b]), %[high]\n\t"
        "orq %[high], %[low]"
        : [low] "=&r"(low), [high] "=&r"(high)
        : [a] "r"(a), [b] "r"(b), "m"(*reinterpret_cast<const std::uint8_t(*)[16]>(a)),
          "m"(*reinterpret_cast<const std::uint8_t(*)[16]>(b)));
    return low == 0;
}

void CopyKey(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint64_t half;
    asm("movq (%[from]), %[half]\n\t"
        "movq %[half], (%[to])\n\t"
        "movq 8(%[from]), %[half]\n\t"
        "movq %[half], 8(%[to])\n\t"
        "xorl %k[half], %k[half]"
        : [half] "=&r"(half), "=m"(*reinterpret_cast<std::uint8_t(*)[16]>(to))
        : [to] "r"(to), [from] "r"(from), "m"(*reinterpret_cast<const std::uint8_t(*)[16]>(from)));
}
#else
bool SameKey(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::memcmp(a, b, 16) == 0;
}

void CopyKey(std::uint8_t* to, const std::uint8_t* from)
{
    std::memcpy(to, from, 16);
}
#endif

#ifdef KELVO_PAGECRYPTO_X86
bool HasAesNi()
{
    return cpu().aesNi;
}

__attribute__((target("aes,sse2"))) void Aes128ExpandKeys(const std::uint8_t (*keys)[16], int count,
                                                          std::uint8_t* const* schedules)
{
    constexpr int kSide = 8;
    for (int first = 0; first < count; first += kSide)
        expandKeys(keys + first, std::min(kSide, count - first), schedules + first);
    clearVectorRegisters();
}

// The round keys are taken from the schedule as they are needed: the caller's schedule is the only copy.
__attribute__((target("aes,sse2"))) void Aes128CbcEncrypt(const std::uint8_t* schedule, const std::uint8_t iv[16],
                                                          const std::uint8_t* input, std::size_t length,
                                                          std::uint8_t* output)
{
    const auto roundKey = [schedule](int r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 16 * r));
    };
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    for (std::size_t at = 0; at + 16 <= length; at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
        x = _mm_xor_si128(_mm_xor_si128(x, chain), roundKey(0));
        for (int r = 1; r < 10; ++r)
            x = _mm_aesenc_si128(x, roundKey(r));
        chain = _mm_aesenclast_si128(x, roundKey(10));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), chain);
    }
    clearVectorRegisters();
}

namespace {

template <int N>
__attribute__((target("aes,sse2"))) void encryptSideBySide(const std::uint8_t* const* schedules,
                                                           const std::uint8_t* const* ivs,
                                                           const std::uint8_t* const* inputs,
                                                           std::uint8_t* const* outputs, std::size_t length)
{
    __m128i chain[N];
    for (int p = 0; p < N; ++p)
        chain[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ivs[p]));
    const auto roundKey = [&](int p, int r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedules[p] + 16 * r));
    };
    for (std::size_t at = 0; at + 16 <= length; at += 16) {
        __m128i x[N];
        for (int p = 0; p < N; ++p) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[p] + at));
            x[p] = _mm_xor_si128(_mm_xor_si128(block, chain[p]), roundKey(p, 0));
        }
        for (int r = 1; r < 10; ++r)
            for (int p = 0; p < N; ++p)
                x[p] = _mm_aesenc_si128(x[p], roundKey(p, r));
        for (int p = 0; p < N; ++p) {
            chain[p] = _mm_aesenclast_si128(x[p], roundKey(p, 10));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outputs[p] + at), chain[p]);
        }
    }
}

} // namespace

void Aes128CbcEncryptSideBySide(const std::uint8_t* const* schedules, const std::uint8_t* const* ivs,
                                const std::uint8_t* const* inputs, std::uint8_t* const* outputs, int count,
                                std::size_t length)
{
    switch (count) {
    case 1: encryptSideBySide<1>(schedules, ivs, inputs, outputs, length); break;
    case 2: encryptSideBySide<2>(schedules, ivs, inputs, outputs, length); break;
    case 3: encryptSideBySide<3>(schedules, ivs, inputs, outputs, length); break;
    case 4: encryptSideBySide<4>(schedules, ivs, inputs, outputs, length); break;
    case 5: encryptSideBySide<5>(schedules, ivs, inputs, outputs, length); break;
    case 6: encryptSideBySide<6>(schedules, ivs, inputs, outputs, length); break;
    case 7: encryptSideBySide<7>(schedules, ivs, inputs, outputs, length); break;
    case 8: encryptSideBySide<8>(schedules, ivs, inputs, outputs, length); break;
    default: return;
    }
    clearVectorRegisters();
}

__attribute__((target("aes,sse2"))) void Aes128CbcDecrypt(const std::uint8_t* schedule, const std::uint8_t iv[16],
                                                          const std::uint8_t* input, std::size_t length,
                                                          std::uint8_t* output)
{
    // The decryption schedule (equivalent inverse cipher): the round keys backwards, the inner ones
    // through InvMixColumns. It is made here, on the stack, and held in volatile memory: each round key is
    // read from there as it is needed (the compiler keeps no copy of its own in a spill slot), and the
    // schedule is wiped before the function returns.
    volatile __m128i dk[11];
    dk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 16 * 10));
    for (int r = 1; r < 10; ++r)
        dk[r] = _mm_aesimc_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 16 * (10 - r))));
    dk[10] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule));
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    std::size_t at = cpu().vaes ? decryptWide(dk, chain, input, length, output) : 0;
    // Eight blocks at a time: CBC decryption has no chain between the block decryptions, so the
    // processor overlaps them. All eight cipher blocks are loaded before any output is stored (in place).
    constexpr int kWide = 8;
    for (; at + 16 * kWide <= length; at += 16 * kWide) {
        __m128i c[kWide], x[kWide];
        const __m128i first = dk[0];
#pragma GCC unroll 8
        for (int i = 0; i < kWide; ++i) {
            c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at + 16 * i));
            x[i] = _mm_xor_si128(c[i], first);
        }
        for (int r = 1; r < 10; ++r) {
            const __m128i key = dk[r];
#pragma GCC unroll 8
            for (int i = 0; i < kWide; ++i)
                x[i] = _mm_aesdec_si128(x[i], key);
        }
        const __m128i last = dk[10];
#pragma GCC unroll 8
        for (int i = 0; i < kWide; ++i) {
            x[i] = _mm_aesdeclast_si128(x[i], last);
            x[i] = _mm_xor_si128(x[i], i == 0 ? chain : c[i - 1]);
        }
        chain = c[kWide - 1];
        for (int i = 0; i < kWide; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at + 16 * i), x[i]);
    }
    for (; at + 16 <= length; at += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
        __m128i x = _mm_xor_si128(c, dk[0]);
        for (int r = 1; r < 10; ++r)
            x = _mm_aesdec_si128(x, dk[r]);
        x = _mm_xor_si128(_mm_aesdeclast_si128(x, dk[10]), chain);
        chain = c;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), x);
    }
    for (int r = 0; r < 11; ++r)
        dk[r] = _mm_setzero_si128();
    clearVectorRegisters();
}
#else
bool HasAesNi()
{
    return false;
}
void Aes128ExpandKeys(const std::uint8_t (*)[16], int, std::uint8_t* const*) {}
void Aes128CbcEncrypt(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) {}
void Aes128CbcDecrypt(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) {}
void Aes128CbcEncryptSideBySide(const std::uint8_t* const*, const std::uint8_t* const*, const std::uint8_t* const*,
                                std::uint8_t* const*, int, std::size_t)
{
}
#endif

} // namespace pagecrypto

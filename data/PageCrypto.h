#pragma once
// The two costly steps of the page cipher done fast: MD5 of several short inputs at once (the page keys
// and IVs of a run of pages, side by side in the lanes of vector registers) and AES-128-CBC over one
// page with the processor's AES instructions, the key schedules of a run of pages worked out side by side
// (libcrypto's cipher interface costs more in its per-page setup than AES-NI takes for the whole page).
// The results are those of Codec::Md5Digest and Rijndael, byte for byte. The calls that handle key material
// leave none of it in the vector registers, where the next signal frame would write it into the stack.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pagecrypto {

// The processor features the cipher may use, level by level (each takes those of the levels before):
// SSE2 alone, then AES-NI, AVX2, VAES, AVX-512. The environment variable KELVO_CPU_FEATURES_CAP names
// the highest level to use (read once, at the cipher's first use), so that the roads of older processors
// can be run on a newer one; what the processor lacks stays unused whatever the cap.
enum class FeatureLevel { Baseline, AesNi, Avx2, Vaes, Avx512 };
// The level a cap's text names ("baseline", "aesni", "avx2", "vaes", "avx512", in any case); none for
// any other text.
std::optional<FeatureLevel> ParseFeatureCap(const char* text);
// The names of the levels, for messages: "baseline, aesni, avx2, vaes, avx512".
const char* FeatureCapNames();

// The road each step takes on this processor under the cap.
enum class Md5Road { Plain, Avx2, Avx512 };    // MD5 lanes: SSE2 registers, AVX2 or AVX-512
enum class AesRoad { Libcrypto, AesNi, Vaes }; // the CBC pass: libcrypto, AES-NI, AES-NI with VAES
Md5Road ChosenMd5Road();
AesRoad ChosenAesRoad();

constexpr int kMd5Lanes = 16;
// The longest input that fits MD5's single block (with its padding and length).
constexpr std::size_t kMd5MaxOneBlock = 55;

// MD5 of count (1 to kMd5Lanes) inputs of at most kMd5MaxOneBlock bytes each.
void Md5Lanes(const std::uint8_t* const* inputs, const std::size_t* lengths, int count, std::uint8_t (*digests)[16]);

// A 16-byte key compared with, or copied into, another place through general registers alone, none of
// which holds a key byte afterwards: a compiler's own copy of such an array may go through the vector
// registers or a slot of the stack, which nothing clears.
bool SameKey(const std::uint8_t* a, const std::uint8_t* b);
void CopyKey(std::uint8_t* to, const std::uint8_t* from);

// True when this processor has the AES instructions the calls below need.
bool HasAesNi();

// The AES-128 key schedule: 11 round keys of 16 bytes.
constexpr std::size_t kAesScheduleBytes = 176;

// Expands count AES-128 keys, side by side (each expansion is a chain of dependent steps), into
// schedules[i] (kAesScheduleBytes each). Only when HasAesNi().
void Aes128ExpandKeys(const std::uint8_t (*keys)[16], int count, std::uint8_t* const* schedules);

// AES-128 in CBC mode under an expanded key over length bytes (a multiple of 16) from input into output
// (may be the same buffer). Only when HasAesNi().
void Aes128CbcEncrypt(const std::uint8_t* schedule, const std::uint8_t iv[16], const std::uint8_t* input,
                      std::size_t length, std::uint8_t* output);
void Aes128CbcDecrypt(const std::uint8_t* schedule, const std::uint8_t iv[16], const std::uint8_t* input,
                      std::size_t length, std::uint8_t* output);

// The most buffers Aes128CbcEncryptSideBySide takes at once.
constexpr int kSideBySide = 8;

// AES-128-CBC encryption of count (1 to kSideBySide) buffers of length bytes each, each under its own
// expanded key and IV, side by side: one buffer's blocks chain one after the other, those of different
// buffers do not, so the processor overlaps them. Outputs must not overlap the inputs. Only when
// HasAesNi().
void Aes128CbcEncryptSideBySide(const std::uint8_t* const* schedules, const std::uint8_t* const* ivs,
                                const std::uint8_t* const* inputs, std::uint8_t* const* outputs, int count,
                                std::size_t length);

} // namespace pagecrypto

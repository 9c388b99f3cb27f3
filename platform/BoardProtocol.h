#pragma once
// The board's byte protocol as pure functions: host command frames with their check bytes, the judging of
// an answer, the decoding of the device-information and channel-status answers, the link status codes and
// their display texts. QDConnectionCtrl puts these on the wire.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

using Bytes = std::vector<std::uint8_t>;

// Link status codes; a driver failure with D2XX status s is stored as s + kDriverStatusBase.
enum : std::int32_t {
    RESP_ReadOK = 0,
    RESP_TimeOut = 1,
    RESP_BadFrame = 2,
    RESP_FatalError = 3,
    RESP_WriteFail = 4,
    RESP_CounterTimeOut = 5,
    RESP_WaitFailed = 6,
    RESP_WaitAbandoned = 7,
    // Refusals of the host itself, below zero so that they never meet a driver status.
    RESP_ParametersIncomplete = -1, // parameter memory not written: it was not read whole on this connection
    RESP_DurationTooLong = -2,      // measurement not started: its ring would not fit in memory
};
constexpr std::int32_t kDriverStatusBase = 4;

// Display rule: codes 0 to 7 by name, a code above 7 as "FT_Status error: " and the code minus 4; the
// host's own refusals by name.
std::string statusText(std::int32_t code);
// Each byte as two upper-case hex digits and a blank ("7F 01 FE ").
std::string hexText(const std::uint8_t* bytes, std::size_t count);

// Command bytes and the fixed answer lengths and time-outs.
enum : std::uint8_t {
    CMD_DeviceInfo = 0x01, CMD_Config = 0x03, CMD_Start = 0x04, CMD_Stop = 0x05,
    CMD_ChannelStatus = 0x07, CMD_WriteBlock = 0x08, CMD_ReadBlock = 0x09, CMD_Zero = 0x0A,
};
constexpr std::uint8_t kFrameStart = 0x7F;
constexpr std::uint8_t kFrameEnd = 0xFE;
constexpr std::uint8_t kDataFrameType = 6;
constexpr std::uint32_t kDeviceInfoAnswer = 9, kConfigAnswer = 5, kAckAnswer = 3, kChannelStatusAnswer = 11;
constexpr std::uint32_t kAnswerTimeoutMs = 2000, kZeroTimeoutMs = 4000, kStopTimeoutMs = 1000;
constexpr std::uint8_t kMaxBlock = 8;
inline std::uint32_t readBlockAnswer(std::uint8_t count) { return count + 4u; }

std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t count);

Bytes deviceInfoFrame();
// 7F 03 b2 b3 b4 00 x FE from rate R, channel mask M, divider D and mode E.
Bytes configFrame(std::uint16_t rate, std::uint8_t mask, std::uint8_t divider, std::uint8_t mode);
Bytes startFrame();
Bytes stopFrame();
Bytes channelStatusFrame(std::uint8_t channel);
// count 1 to 8; an empty result for any other count.
Bytes writeBlockFrame(std::uint8_t address, std::uint8_t count, const std::uint8_t* data);
Bytes readBlockFrame(std::uint8_t address, std::uint8_t count);
Bytes zeroFrame();

// RESP_ReadOK when count equals expected and, for three or more bytes, byte 0 is 0x7F and byte 1 below
// 0x80; RESP_BadFrame otherwise.
std::int32_t judgeAnswer(const std::uint8_t* bytes, std::size_t count, std::uint32_t expected);
// Whether bytes read for an answer hold the start of a data frame (0x7F and the data-frame type, which no
// answer carries as its type): the board was streaming while the host waited for its answer.
bool holdsDataFrame(const std::uint8_t* bytes, std::size_t count);

// "M.mmp": '0' + (w >> 12), '.', '0' + ((w >> 8) & 15), '0' + ((w >> 4) & 15), 'a' + (w & 15).
std::string versionText(std::uint16_t word);

struct DeviceInfo {
    std::optional<std::int32_t> kind; // absent: the stored kind stays as it was
    std::string version1;
    std::string version2;
};
DeviceInfo decodeDeviceInfo(const std::uint8_t* answer); // 9 bytes

struct ChannelStatus {
    std::uint8_t status = 0;
    std::uint32_t first = 0;  // 24-bit
    std::uint32_t second = 0; // 24-bit
    bool operator==(const ChannelStatus&) const = default;
};
ChannelStatus decodeChannelStatus(const std::uint8_t* answer); // 11 bytes

inline std::uint8_t samplesPerFrame(const std::uint8_t* configAnswer) { return configAnswer[2] & 0x3F; }
int channelCount(std::uint8_t mask); // set bits among the four lowest
inline std::uint32_t dataFrameLength(std::uint32_t samplesPerFrame, std::uint32_t channels)
{
    return 2 * samplesPerFrame * channels + 5;
}

} // namespace board

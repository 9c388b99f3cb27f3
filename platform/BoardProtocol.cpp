/*
 * Builds the host's command frames byte by byte, checks and decodes the board's fixed-length
 * answers, and turns status codes and raw bytes into display text. Every function works only on
 * its arguments and keeps no state, so the link layer can build a frame, write it, read the answer
 * into its buffer and pass that buffer here. Frames with a payload end with an XOR check byte over
 * that payload, just before the end byte.
 */
#include "platform/BoardProtocol.h"

#include <cstdio>

namespace board {

std::string statusText(std::int32_t code)
{
    static const char* const names[] = {"RESP_ReadOK", "RESP_TimeOut", "RESP_BadFrame", "RESP_FatalError",
                                        "RESP_WriteFail", "RESP_CounterTimeOut", "RESP_WaitFailed",
                                        "RESP_WaitAbandoned"};
    if (code >= 0 && code <= 7)
        return names[code];
    // Driver failures are stored with kDriverStatusBase added, and subtracting it shows the
    // driver's own status: code 12 prints as "FT_Status error: 8".
    if (code > 7)
        return "FT_Status error: " + std::to_string(code - kDriverStatusBase);
    switch (code) {
    case RESP_ParametersIncomplete: return "RESP_ParametersIncomplete";
    case RESP_DurationTooLong: return "RESP_DurationTooLong";
    default: return std::to_string(code);
    }
}

std::string hexText(const std::uint8_t* bytes, std::size_t count)
{
    std::string s;
    s.reserve(count * 3);
    // Two hex digits, a blank and the terminating null fill buf exactly.
    char buf[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        s += buf;
    }
    return s;
}

std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < count; ++i)
        x ^= bytes[i];
    return x;
}

Bytes deviceInfoFrame() { return {kFrameStart, CMD_DeviceInfo, kFrameEnd}; }
Bytes startFrame() { return {kFrameStart, CMD_Start, kFrameEnd}; }
Bytes stopFrame() { return {kFrameStart, CMD_Stop, kFrameEnd}; }
Bytes zeroFrame() { return {kFrameStart, CMD_Zero, kFrameEnd}; }

Bytes configFrame(std::uint16_t rate, std::uint8_t mask, std::uint8_t divider, std::uint8_t mode)
{
    // The mask takes the high nibble of b2 and bits 8-11 of the rate take its low nibble, so rate
    // bits above 11 are dropped. Rate 50 with mask 7 gives b2 0x70 and b3 0x32, and divider 0 with
    // mode 8 gives b4 0x80.
    const auto b2 = static_cast<std::uint8_t>((mask << 4) | ((rate >> 8) & 0x0F));
    const auto b3 = static_cast<std::uint8_t>(rate & 0xFF);
    const auto b4 = static_cast<std::uint8_t>((mode << 4) | (divider & 0x0F));
    // Continuing that example, the check byte is 0x70 ^ 0x32 ^ 0x80 ^ 0x00 = 0xC2.
    return {kFrameStart, CMD_Config, b2, b3, b4, 0x00, static_cast<std::uint8_t>(b2 ^ b3 ^ b4 ^ 0x00), kFrameEnd};
}

Bytes channelStatusFrame(std::uint8_t channel) { return {kFrameStart, CMD_ChannelStatus, channel, channel, kFrameEnd}; }

Bytes writeBlockFrame(std::uint8_t address, std::uint8_t count, const std::uint8_t* data)
{
    // Callers treat the empty frame as a refusal, and nothing is sent.
    if (count < 1 || count > kMaxBlock || !data)
        return {};
    Bytes f{kFrameStart, CMD_WriteBlock, address, count};
    f.insert(f.end(), data, data + count);
    // The check covers the address, the count and the data, which is the 2 + count bytes starting
    // at index 2.
    f.push_back(xorOf(f.data() + 2, 2 + count));
    f.push_back(kFrameEnd);
    return f;
}

Bytes readBlockFrame(std::uint8_t address, std::uint8_t count)
{
    if (count < 1 || count > kMaxBlock)
        return {};
    return {kFrameStart, CMD_ReadBlock, address, count, static_cast<std::uint8_t>(address ^ count), kFrameEnd};
}

std::int32_t judgeAnswer(const std::uint8_t* bytes, std::size_t count, std::uint32_t expected)
{
    // Length decides first. The bytes are inspected only when the answer has three or more of
    // them.
    if (count != expected)
        return RESP_BadFrame;
    if (count >= 3 && (bytes[0] != kFrameStart || bytes[1] >= 0x80))
        return RESP_BadFrame;
    return RESP_ReadOK;
}

bool holdsDataFrame(const std::uint8_t* bytes, std::size_t count)
{
    // The bound i + 1 < count keeps bytes[i + 1] in range, and a count of 0 or 1 returns false
    // without reading.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (bytes[i] == kFrameStart && bytes[i + 1] == kDataFrameType)
            return true;
    return false;
}

std::string versionText(std::uint16_t w)
{
    std::string s(5, ' ');
    // Example: w = 0x1234 gives "1.23e". A nibble above 9 maps past '9' in the character set.
    s[0] = static_cast<char>('0' + (w >> 12));
    s[1] = '.';
    s[2] = static_cast<char>('0' + ((w >> 8) & 15));
    s[3] = static_cast<char>('0' + ((w >> 4) & 15));
    s[4] = static_cast<char>('a' + (w & 15));
    return s;
}

DeviceInfo decodeDeviceInfo(const std::uint8_t* a)
{
    DeviceInfo info;
    // Only the high nibbles 0x80, 0xC0 and 0x00 set a kind.
    switch (a[2] & 0xF0) {
    case 0x80: info.kind = 0; break;
    case 0xC0: info.kind = 1; break;
    case 0x00: info.kind = 2; break;
    default: break;
    }
    // Bytes 3-4 hold version2 and bytes 5-6 hold version1, each as a big-endian word.
    info.version2 = versionText(static_cast<std::uint16_t>((a[3] << 8) | a[4]));
    info.version1 = versionText(static_cast<std::uint16_t>((a[5] << 8) | a[6]));
    return info;
}

ChannelStatus decodeChannelStatus(const std::uint8_t* a)
{
    ChannelStatus c;
    c.status = a[2];
    // Each value is three big-endian bytes: 01 02 03 gives 0x010203.
    c.first = (std::uint32_t(a[3]) << 16) | (std::uint32_t(a[4]) << 8) | a[5];
    c.second = (std::uint32_t(a[6]) << 16) | (std::uint32_t(a[7]) << 8) | a[8];
    return c;
}

int channelCount(std::uint8_t mask)
{
    int n = 0;
    // Only bits 0-3 count, so mask 0x17 gives 3.
    for (int i = 0; i < 4; ++i)
        n += (mask >> i) & 1;
    return n;
}

} // namespace board

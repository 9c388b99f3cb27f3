#pragma once
// Little-endian byte images of 16- and 32-bit numbers: the board's parameter memory, the card image,
// the database's blobs and the page cipher's key material all store numbers this way. A signed value
// goes through its unsigned type (two's complement), so -2 is FE FF.
#include <cstdint>
#include <vector>

namespace port {

inline void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putLe32(std::uint8_t* p, std::uint32_t v)
{
    putLe16(p, static_cast<std::uint16_t>(v));
    putLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t bytes[4];
    putLe32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t le32(const std::uint8_t* p) { return std::uint32_t(le16(p)) | (std::uint32_t(le16(p + 2)) << 16); }

} // namespace port

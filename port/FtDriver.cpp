#include "port/FtDriver.h"

#include <cstring>

namespace port {

// Helpers for the driver interface: a bounded copy into caller buffers that always ends in a
// terminator, and the table that names D2XX status numbers for logs.
void copyBounded(char* dest, std::size_t size, const char* text)
{
    if (!dest || size == 0)
        return;
    // One byte is kept for the terminator: with size 4, "FTDI" copies only "FTD". A null text
    // yields an empty string.
    const std::size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
    if (n)
        std::memcpy(dest, text, n);
    dest[n] = '\0';
}

const char* ftStatusName(FtStatus status)
{
    static const char* const names[] = {
        "FT_OK", "FT_INVALID_HANDLE", "FT_DEVICE_NOT_FOUND", "FT_DEVICE_NOT_OPENED", "FT_IO_ERROR",
        "FT_INSUFFICIENT_RESOURCES", "FT_INVALID_PARAMETER", "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE", "FT_DEVICE_NOT_OPENED_FOR_WRITE", "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED", "FT_EEPROM_WRITE_FAILED", "FT_EEPROM_ERASE_FAILED", "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED", "FT_INVALID_ARGS", "FT_NOT_SUPPORTED", "FT_OTHER_ERROR"};
    // The table is indexed by status number, so its order must follow the status enum; any number
    // past its end gives "FT_UNKNOWN".
    return status < sizeof(names) / sizeof(names[0]) ? names[status] : "FT_UNKNOWN";
}

} // namespace port

#pragma once
// The USB serial driver layer: one interface shaped after the FTDI D2XX calls that the board link makes,
// answering D2XX's status numbers. Two backends: the libftdi1 bridge (port/FtdiDriver.h) and the simulated
// bridge with its simulated board (port/SimBridge.h).
//
// Handles are opaque numbers that the driver validates on every call: a closed handle, or one made
// unusable by CyclePort or an unplugged bridge, answers FT_INVALID_HANDLE (or FT_IO_ERROR while the bridge
// is gone) and never reaches freed memory. Every call may be made from any thread.
#include "port/Event.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace port {

using FtStatus = std::uint32_t;
using FtHandle = std::uint64_t; // 0: no device

enum : FtStatus {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

// Word length, stop bits, parity, flow control, purge and event codes as D2XX numbers them.
enum : std::uint8_t { FT_BITS_7 = 7, FT_BITS_8 = 8 };
enum : std::uint8_t { FT_STOP_BITS_1 = 0, FT_STOP_BITS_2 = 2 };
enum : std::uint8_t { FT_PARITY_NONE = 0, FT_PARITY_ODD = 1, FT_PARITY_EVEN = 2, FT_PARITY_MARK = 3, FT_PARITY_SPACE = 4 };
enum : std::uint16_t { FT_FLOW_NONE = 0x0000, FT_FLOW_RTS_CTS = 0x0100, FT_FLOW_DTR_DSR = 0x0200, FT_FLOW_XON_XOFF = 0x0400 };
enum : std::uint32_t { FT_PURGE_RX = 1, FT_PURGE_TX = 2 };
enum : std::uint32_t { FT_EVENT_RXCHAR = 1, FT_EVENT_MODEM_STATUS = 2 };
enum : std::uint32_t { FT_MODEM_CTS = 0x10, FT_MODEM_DSR = 0x20 };

// The EEPROM texts: the caller hands buffers with their sizes; the driver copies at most size - 1
// characters and always terminates them. A null buffer or a size of 0 is skipped.
struct FtProgramData {
    std::uint32_t Signature1 = 0;
    std::uint32_t Signature2 = 0xFFFFFFFF;
    std::uint32_t Version = 0;
    char* Manufacturer = nullptr;
    std::size_t ManufacturerSize = 0;
    char* ManufacturerId = nullptr;
    std::size_t ManufacturerIdSize = 0;
    char* Description = nullptr;
    std::size_t DescriptionSize = 0;
    char* SerialNumber = nullptr;
    std::size_t SerialNumberSize = 0;
};

// Copies text into a caller's buffer of the given size (see FtProgramData).
void copyBounded(char* dest, std::size_t size, const char* text);

class FtDriver {
public:
    virtual ~FtDriver() = default;

    virtual FtStatus Open(int index, FtHandle* handle) = 0;
    virtual FtStatus Close(FtHandle handle) = 0;
    // Waits at most the read time-out for count bytes; answers FT_OK with fewer bytes when they did not come.
    virtual FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) = 0;
    virtual FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) = 0;
    virtual FtStatus ResetDevice(FtHandle handle) = 0;
    virtual FtStatus ResetPort(FtHandle handle) = 0;
    // The bridge re-enumerates; the handle is unusable afterwards.
    virtual FtStatus CyclePort(FtHandle handle) = 0;
    virtual FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) = 0;
    virtual FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) = 0;
    virtual FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FtStatus SetChars(FtHandle handle, std::uint8_t eventChar, std::uint8_t eventEnabled,
                              std::uint8_t errorChar, std::uint8_t errorEnabled) = 0;
    virtual FtStatus SetDtr(FtHandle handle) = 0;
    virtual FtStatus ClrDtr(FtHandle handle) = 0;
    virtual FtStatus SetRts(FtHandle handle) = 0;
    virtual FtStatus ClrRts(FtHandle handle) = 0;
    virtual FtStatus GetModemStatus(FtHandle handle, std::uint32_t* status) = 0;
    // mask: FT_PURGE_RX and/or FT_PURGE_TX.
    virtual FtStatus Purge(FtHandle handle, std::uint32_t mask) = 0;
    virtual FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // With FT_EVENT_RXCHAR in mask the event is set whenever bytes arrive; a null event stops notification.
    virtual FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask, std::shared_ptr<Event> event) = 0;
    virtual FtStatus GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                               std::uint32_t* eventStatus) = 0;
    virtual FtStatus GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) = 0;
    virtual FtStatus EE_Read(FtHandle handle, FtProgramData* data) = 0;

    // Not a D2XX call: while on, a blocked Read returns at once with what has arrived and new reads do not
    // wait. The board link turns it on to wake its reader thread and off again once the reader has parked.
    virtual FtStatus SetReadAbort(FtHandle handle, bool on) = 0;
};

// The D2XX name of a status ("FT_IO_ERROR"), for logs.
const char* ftStatusName(FtStatus status);

} // namespace port

#pragma once
// The libftdi1 backend of FtDriver: opens the first bridge with the configured vendor and product ids
// (FTDI's 0403:6001 by default), sets the latency timer to 2 ms and runs a pump thread per open device
// that moves received bytes into the host queue and signals the notification event. Unplugging and
// permission problems become D2XX statuses. The libftdi calls go through FtdiApi so that tests can put a
// fake in their place.
#include "port/Clock.h"
#include "port/FtDriver.h"
#include "port/SteppedClock.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace port {

// The libftdi calls of one device context; results as libftdi gives them (negative on failure).
class FtdiApi {
public:
    virtual ~FtdiApi() = default;
    virtual int open(int vendor, int product, int index) = 0; // ftdi_usb_open_desc_index
    virtual void close() = 0;
    virtual int readData(std::uint8_t* buffer, int size) = 0;  // ftdi_read_data; 0 when nothing came
    virtual int writeData(const std::uint8_t* buffer, int size) = 0;
    virtual int setBaudrate(int baud) = 0;
    virtual int setLineProperty(int bits, int stopBits, int parity) = 0; // libftdi's enum values
    virtual int setFlowControl(int flow) = 0;                            // SIO_* values (= D2XX's)
    virtual int setFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual int setDtr(int state) = 0;
    virtual int setRts(int state) = 0;
    virtual int pollModemStatus(std::uint16_t* status) = 0;
    virtual int setLatencyTimer(std::uint8_t ms) = 0;
    virtual int setEventChar(std::uint8_t ch, std::uint8_t enable) = 0;
    virtual int setErrorChar(std::uint8_t ch, std::uint8_t enable) = 0;
    virtual int purgeRx() = 0; // ftdi_tciflush: what the bridge received and the host has not read
    virtual int purgeTx() = 0; // ftdi_tcoflush: what the host wrote and the bridge has not sent
    virtual int resetDevice() = 0; // ftdi_usb_reset
    virtual int resetPort() = 0;   // USB port reset (the device re-enumerates)
    virtual int getStrings(char* manufacturer, int mlen, char* description, int dlen, char* serial, int slen) = 0;
    // Between two reads that found nothing: the real bridge waits in readData itself (the latency timer);
    // a fake waits here for its next bytes. cancelWait ends such a wait.
    virtual void waitForData() {}
    virtual void cancelWait() {}
};

using FtdiApiFactory = std::function<std::unique_ptr<FtdiApi>()>;

// The real libftdi1 calls.
std::unique_ptr<FtdiApi> makeLibFtdiApi();
// How many bridges with these ids are attached (0 when libusb cannot look).
int countFtdiBridges(int vendor, int product);

// Which bridge to open: FTDI's FT232R ids unless configured.
struct FtdiOptions {
    int vendor = 0x0403;
    int product = 0x6001;
};

class FtdiDriver final : public FtDriver {
public:
    using Options = FtdiOptions;
    explicit FtdiDriver(Options options = {}, FtdiApiFactory factory = makeLibFtdiApi, Clock& clock = systemClock());
    ~FtdiDriver() override;

    FtStatus Open(int index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override;
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override;
    FtStatus ResetDevice(FtHandle handle) override;
    FtStatus ResetPort(FtHandle handle) override;
    FtStatus CyclePort(FtHandle handle) override;
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus SetChars(FtHandle handle, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                      std::uint8_t errorEnabled) override;
    FtStatus SetDtr(FtHandle handle) override;
    FtStatus ClrDtr(FtHandle handle) override;
    FtStatus SetRts(FtHandle handle) override;
    FtStatus ClrRts(FtHandle handle) override;
    FtStatus GetModemStatus(FtHandle handle, std::uint32_t* status) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask, std::shared_ptr<Event> event) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) override;
    FtStatus GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) override;
    FtStatus EE_Read(FtHandle handle, FtProgramData* data) override;
    FtStatus SetReadAbort(FtHandle handle, bool on) override;

    // D2XX status of a failed ftdi_usb_open_desc_index result.
    static FtStatus openStatus(int libftdiResult);

private:
    struct Device;
    std::shared_ptr<Device> find(FtHandle handle, FtStatus* status);
    FtStatus control(FtHandle handle, const std::function<int(FtdiApi&)>& call);
    void pump(const std::shared_ptr<Device>& device);
    void shutdown(const std::shared_ptr<Device>& device);

    Options options_;
    FtdiApiFactory factory_;
    Clock& clock_;
    std::mutex mutex_; // the handle table and every device's queue
    ClockedCondition cond_;
    std::map<FtHandle, std::shared_ptr<Device>> devices_;
    std::uint64_t nextHandle_ = 0xF700;
};

} // namespace port

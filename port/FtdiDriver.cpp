/*
 * Implements the driver on libftdi1. Each open handle owns a Device whose pump thread keeps
 * reading the bridge into a host queue, so Read only takes bytes from that queue, under the driver
 * mutex and a condition bound to the injected clock. Control calls go through control, which looks
 * the handle up under the driver mutex and then calls libftdi holding only the device's api mutex.
 * Where both locks are held, the api mutex is taken first. A failing pump read marks the device
 * dead, and Close or the destructor stops and joins the pump before closing the context.
 */
#include "port/FtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace port {

// ---- the real libftdi1 calls ----

namespace {

class LibFtdiApi final : public FtdiApi {
public:
    LibFtdiApi() : ctx_(ftdi_new()) {}
    ~LibFtdiApi() override
    {
        if (ctx_) {
            if (open_)
                ftdi_usb_close(ctx_);
            ftdi_free(ctx_);
        }
    }
    int open(int vendor, int product, int index) override
    {
        // Without a context, open answers -11, which openStatus maps to FT_OTHER_ERROR.
        if (!ctx_)
            return -11;
        const int rc = ftdi_usb_open_desc_index(ctx_, vendor, product, nullptr, nullptr, static_cast<unsigned>(index));
        // open_ records success, so close and the destructor call ftdi_usb_close only on a context
        // that is open.
        open_ = rc == 0;
        return rc;
    }
    void close() override
    {
        if (ctx_ && open_)
            ftdi_usb_close(ctx_);
        open_ = false;
    }
    int readData(std::uint8_t* b, int n) override { return ftdi_read_data(ctx_, b, n); }
    int writeData(const std::uint8_t* b, int n) override { return ftdi_write_data(ctx_, b, n); }
    int setBaudrate(int baud) override { return ftdi_set_baudrate(ctx_, baud); }
    int setLineProperty(int bits, int stop, int parity) override
    {
        return ftdi_set_line_property(ctx_, static_cast<ftdi_bits_type>(bits), static_cast<ftdi_stopbits_type>(stop),
                                      static_cast<ftdi_parity_type>(parity));
    }
    int setFlowControl(int flow) override { return ftdi_setflowctrl(ctx_, flow); }
    int setFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) override { return ftdi_setflowctrl_xonxoff(ctx_, xon, xoff); }
    int setDtr(int state) override { return ftdi_setdtr(ctx_, state); }
    int setRts(int state) override { return ftdi_setrts(ctx_, state); }
    int pollModemStatus(std::uint16_t* status) override
    {
        unsigned short s = 0;
        const int rc = ftdi_poll_modem_status(ctx_, &s);
        *status = s;
        return rc;
    }
    int setLatencyTimer(std::uint8_t ms) override { return ftdi_set_latency_timer(ctx_, ms); }
    int setEventChar(std::uint8_t ch, std::uint8_t en) override { return ftdi_set_event_char(ctx_, ch, en); }
    int setErrorChar(std::uint8_t ch, std::uint8_t en) override { return ftdi_set_error_char(ctx_, ch, en); }
    int purgeRx() override { return ftdi_tciflush(ctx_); }
    int purgeTx() override { return ftdi_tcoflush(ctx_); }
    int resetDevice() override { return ftdi_usb_reset(ctx_); }
    // Resets the USB device through libusb. With no device on the context it answers -1, which
    // control turns into FT_IO_ERROR.
    int resetPort() override { return ctx_->usb_dev ? libusb_reset_device(ctx_->usb_dev) : -1; }
    int getStrings(char* m, int ml, char* d, int dl, char* s, int sl) override
    {
        if (!ctx_->usb_dev)
            return -1;
        return ftdi_usb_get_strings2(ctx_, libusb_get_device(ctx_->usb_dev), m, ml, d, dl, s, sl);
    }

private:
    ftdi_context* ctx_;
    bool open_ = false;
};

} // namespace

std::unique_ptr<FtdiApi> makeLibFtdiApi() { return std::make_unique<LibFtdiApi>(); }

int countFtdiBridges(int vendor, int product)
{
    // A context of its own, freed before returning, so counting never touches a driver's open
    // context.
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return 0;
    ftdi_device_list* list = nullptr;
    const int n = ftdi_usb_find_all(ctx, &list, vendor, product);
    if (list)
        ftdi_list_free(&list);
    ftdi_free(ctx);
    // A negative result from ftdi_usb_find_all is an error and counts as no bridge, which makes
    // the factory pick the simulator.
    return std::max(0, n);
}

// ---- the driver ----

struct FtdiDriver::Device {
    FtHandle handle = 0;
    std::unique_ptr<FtdiApi> api;
    std::mutex apiMutex; // one libftdi call at a time on the context
    std::thread pump;
    // Atomic, because the pump tests it without any lock.
    std::atomic<bool> stop{false};
    bool dead = false;   // the bridge went away (guarded by the driver's mutex)
    // Set by Close before it erases the device, so a Read still waiting on this device wakes and
    // answers FT_INVALID_HANDLE.
    bool closed = false;
    // While set, Read returns at once with whatever is queued; set through SetReadAbort.
    bool abort = false;
    // 0 makes Read wait without limit.
    std::uint32_t readTimeout = 0;
    std::uint32_t eventMask = 0;
    std::shared_ptr<Event> event;
    // Bytes read by the pump and not yet taken by Read; guarded by the driver mutex.
    std::deque<std::uint8_t> rx;
};

FtdiDriver::FtdiDriver(Options options, FtdiApiFactory factory, Clock& clock)
    : options_(options), factory_(std::move(factory)), clock_(clock), cond_(clock, mutex_)
{
}

FtdiDriver::~FtdiDriver()
{
    // The map is emptied under the lock, but the pumps are joined outside it: a pump that is
    // queuing bytes needs that mutex, so joining while holding it could deadlock.
    std::map<FtHandle, std::shared_ptr<Device>> devices;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices.swap(devices_);
    }
    for (auto& [h, d] : devices)
        shutdown(d);
}

// Maps a libftdi open result to a D2XX status; for example -3, no such device, gives
// FT_DEVICE_NOT_FOUND, and an unlisted code such as -11 gives FT_OTHER_ERROR.
FtStatus FtdiDriver::openStatus(int rc)
{
    switch (rc) {
    case 0: return FT_OK;
    case -3: return FT_DEVICE_NOT_FOUND;    // no such device
    case -4: case -5: case -8: case -9:     // cannot open or claim it (often permissions), no strings
        return FT_DEVICE_NOT_OPENED;
    case -12: return FT_DEVICE_NOT_FOUND;   // libusb could not list devices
    default: return FT_OTHER_ERROR;
    }
}

std::shared_ptr<FtdiDriver::Device> FtdiDriver::find(FtHandle handle, FtStatus* status)
{
    auto it = devices_.find(handle);
    if (handle == 0 || it == devices_.end()) {
        *status = FT_INVALID_HANDLE;
        return nullptr;
    }
    // A dead device stays in the map until it is closed and answers FT_IO_ERROR, while an unknown
    // handle answers FT_INVALID_HANDLE. Callers must hold the driver mutex.
    if (it->second->dead) {
        *status = FT_IO_ERROR;
        return nullptr;
    }
    *status = FT_OK;
    return it->second;
}

// Looks the device up under the driver mutex, then runs the libftdi call holding only the api
// mutex, so a slow USB call does not block Read or status queries. The shared_ptr keeps the device
// alive if Close erases it in the meantime. Any negative libftdi result becomes FT_IO_ERROR.
FtStatus FtdiDriver::control(FtHandle handle, const std::function<int(FtdiApi&)>& call)
{
    std::shared_ptr<Device> d;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FtStatus s;
        d = find(handle, &s);
        if (!d)
            return s;
    }
    std::lock_guard<std::mutex> apiLock(d->apiMutex);
    return call(*d->api) < 0 ? FT_IO_ERROR : FT_OK;
}

void FtdiDriver::pump(const std::shared_ptr<Device>& d)
{
    // Reads up to 4096 bytes per call; the api mutex is held only for the length of each call.
    std::uint8_t buffer[4096];
    while (!d->stop) {
        int n;
        {
            std::lock_guard<std::mutex> apiLock(d->apiMutex);
            n = d->api->readData(buffer, sizeof buffer);
            if (n > 0) {
                // Queued while the context is still held: a receive purge, which takes the context first,
                // then always finds these bytes in the queue and clears them with the rest.
                std::lock_guard<std::mutex> lock(mutex_);
                d->rx.insert(d->rx.end(), buffer, buffer + n);
                if (d->event && (d->eventMask & FT_EVENT_RXCHAR))
                    d->event->set();
            }
        }
        // A negative read ends the pump for good; the notify wakes blocked Reads so they answer
        // FT_IO_ERROR.
        if (n < 0) {
            // Unplugged (or the USB stack failed): every call on the handle now answers FT_IO_ERROR.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                d->dead = true;
            }
            cond_.notifyAll();
            return;
        }
        // When nothing came, the pump waits on the api before reading again; shutdown's
        // cancelWait, called after stop is set, ends that wait.
        if (n == 0) {
            d->api->waitForData();
            continue;
        }
        // Wakes Reads waiting for a byte count, a timeout or an abort, so they recheck the queue.
        cond_.notifyAll();
    }
}

void FtdiDriver::shutdown(const std::shared_ptr<Device>& d)
{
    // stop is set before cancelWait, so a pump woken from its wait sees it at the loop test. The
    // join comes before close, so no read runs on a closed context.
    d->stop = true;
    d->api->cancelWait();
    if (d->pump.joinable())
        d->pump.join();
    std::lock_guard<std::mutex> apiLock(d->apiMutex);
    d->api->close();
}

FtStatus FtdiDriver::Open(int index, FtHandle* handle)
{
    if (!handle)
        return FT_INVALID_PARAMETER;
    *handle = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only one live handle at a time. A dead handle does not block a new Open after an unplug,
        // and it stays in the map until it is closed.
        for (const auto& [h, d] : devices_)
            if (!d->dead)
                return FT_DEVICE_NOT_OPENED; // this driver already holds the bridge
    }
    auto d = std::make_shared<Device>();
    d->api = factory_();
    if (!d->api)
        return FT_INSUFFICIENT_RESOURCES;
    const int rc = d->api->open(options_.vendor, options_.product, index);
    if (rc != 0)
        return openStatus(rc);
    // If the latency timer cannot be set, the context is closed again, so a failed Open leaves
    // nothing open.
    if (d->api->setLatencyTimer(2) < 0) {
        d->api->close();
        return FT_IO_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each open adds 0x101 to the counter, so handle numbers only grow and a closed handle's
        // number is not given out again; a stale handle then fails lookup.
        d->handle = (nextHandle_ += 0x101);
        devices_[d->handle] = d;
        *handle = d->handle;
    }
    // The thread holds its own shared_ptr to the device, so the device outlives its erasure from
    // the map until the pump is joined.
    d->pump = std::thread([this, d] { pump(d); });
    return FT_OK;
}

FtStatus FtdiDriver::Close(FtHandle handle)
{
    std::shared_ptr<Device> d;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(handle);
        if (handle == 0 || it == devices_.end())
            return FT_INVALID_HANDLE;
        d = it->second;
        d->closed = true;
        devices_.erase(it);
    }
    cond_.notifyAll();
    // Shutdown runs after the driver mutex is released, because joining waits for a pump that may
    // need that mutex.
    shutdown(d);
    return FT_OK;
}

FtStatus FtdiDriver::Read(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    FtStatus s;
    std::shared_ptr<Device> d = find(handle, &s);
    if (!d)
        return s;
    // The handle is checked before the parameters, so an unknown handle answers FT_INVALID_HANDLE
    // even when the buffer is null.
    if (!buffer || !bytesRead)
        return FT_INVALID_PARAMETER;
    auto ready = [&] { return d->closed || d->dead || d->abort || d->rx.size() >= count; };
    if (d->readTimeout == 0)
        cond_.wait(lock, ready);
    else
        cond_.waitUntil(lock, clock_.nowMs() + d->readTimeout, ready);
    if (d->closed)
        return FT_INVALID_HANDLE;
    if (d->dead)
        return FT_IO_ERROR;
    // A timeout or an abort gives fewer bytes with FT_OK: asking for 10 with 4 queued copies 4 and
    // leaves the queue empty.
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(d->rx.size()));
    std::copy_n(d->rx.begin(), n, static_cast<std::uint8_t*>(buffer));
    d->rx.erase(d->rx.begin(), d->rx.begin() + n);
    *bytesRead = n;
    return FT_OK;
}

FtStatus FtdiDriver::Write(FtHandle handle, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    // With a null argument there is no lookup: handle 0 answers FT_INVALID_HANDLE, and any other
    // handle answers FT_INVALID_PARAMETER.
    if (!buffer || !bytesWritten)
        return handle ? FT_INVALID_PARAMETER : FT_INVALID_HANDLE;
    int written = 0;
    const FtStatus s = control(handle, [&](FtdiApi& api) {
        written = api.writeData(static_cast<const std::uint8_t*>(buffer), static_cast<int>(count));
        // The byte count is returned as the call's result, so a negative count from writeData
        // makes control answer FT_IO_ERROR, and bytesWritten stays 0.
        return written;
    });
    if (s == FT_OK)
        *bytesWritten = static_cast<std::uint32_t>(written);
    return s;
}

FtStatus FtdiDriver::ResetDevice(FtHandle h) { return control(h, [](FtdiApi& a) { return a.resetDevice(); }); }
FtStatus FtdiDriver::ResetPort(FtHandle h) { return control(h, [](FtdiApi& a) { return a.resetPort(); }); }

FtStatus FtdiDriver::CyclePort(FtHandle handle)
{
    // A USB reset through libusb. If it fails, the handle is kept and the error is returned.
    const FtStatus s = control(handle, [](FtdiApi& a) { return a.resetPort(); });
    if (s != FT_OK)
        return s;
    // The bridge re-enumerates: this handle is done with.
    Close(handle);
    return FT_OK;
}

FtStatus FtdiDriver::SetBaudRate(FtHandle h, std::uint32_t baud)
{
    return control(h, [&](FtdiApi& a) { return a.setBaudrate(static_cast<int>(baud)); });
}

FtStatus FtdiDriver::SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity)
{
    // Only 7 or 8 data bits, one or two stop bits, and parity none to space are passed on;
    // anything else is rejected before the handle is looked up.
    if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) || (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) ||
        parity > FT_PARITY_SPACE)
        return FT_INVALID_PARAMETER;
    // libftdi: BITS_7 = 7, BITS_8 = 8; STOP_BIT_1 = 0, STOP_BIT_2 = 2; NONE..SPACE = 0..4 (as D2XX).
    return control(h, [&](FtdiApi& a) { return a.setLineProperty(wordLength, stopBits, parity); });
}

FtStatus FtdiDriver::SetFlowControl(FtHandle h, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff)
{
    // XON/XOFF is handled first because it also needs the two characters. The other modes are
    // passed to libftdi as the same numbers.
    if (flow == FT_FLOW_XON_XOFF)
        return control(h, [&](FtdiApi& a) { return a.setFlowControlXonXoff(xon, xoff); });
    if (flow != FT_FLOW_NONE && flow != FT_FLOW_RTS_CTS && flow != FT_FLOW_DTR_DSR)
        return FT_INVALID_PARAMETER;
    return control(h, [&](FtdiApi& a) { return a.setFlowControl(flow); });
}

FtStatus FtdiDriver::SetChars(FtHandle h, std::uint8_t ec, std::uint8_t ee, std::uint8_t rc, std::uint8_t re)
{
    return control(h, [&](FtdiApi& a) {
        const int r = a.setEventChar(ec, ee);
        // The error character is set only when the event character succeeded; the first negative
        // result is the one returned.
        return r < 0 ? r : a.setErrorChar(rc, re);
    });
}

FtStatus FtdiDriver::SetDtr(FtHandle h) { return control(h, [](FtdiApi& a) { return a.setDtr(1); }); }
FtStatus FtdiDriver::ClrDtr(FtHandle h) { return control(h, [](FtdiApi& a) { return a.setDtr(0); }); }
FtStatus FtdiDriver::SetRts(FtHandle h) { return control(h, [](FtdiApi& a) { return a.setRts(1); }); }
FtStatus FtdiDriver::ClrRts(FtHandle h) { return control(h, [](FtdiApi& a) { return a.setRts(0); }); }

FtStatus FtdiDriver::GetModemStatus(FtHandle h, std::uint32_t* status)
{
    if (!status)
        return h ? FT_INVALID_PARAMETER : FT_INVALID_HANDLE;
    std::uint16_t s = 0;
    const FtStatus r = control(h, [&](FtdiApi& a) { return a.pollModemStatus(&s); });
    if (r == FT_OK)
        *status = s; // modem status in the low byte (CTS 0x10, DSR 0x20), line status above, as D2XX
    return r;
}

FtStatus FtdiDriver::Purge(FtHandle h, std::uint32_t mask)
{
    std::shared_ptr<Device> d;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FtStatus s;
        d = find(h, &s);
        if (!d)
            return s;
    }
    // The context stays held from the bridge's flush to the host queue's: the pump cannot slip bytes it
    // read before the flush in between.
    std::lock_guard<std::mutex> apiLock(d->apiMutex);
    if (mask & FT_PURGE_RX) {
        // A failing flush on the bridge leaves the host queue as it was, and the transmit side is
        // not purged.
        if (d->api->purgeRx() < 0)
            return FT_IO_ERROR;
        std::lock_guard<std::mutex> lock(mutex_);
        d->rx.clear();
    }
    if ((mask & FT_PURGE_TX) && d->api->purgeTx() < 0)
        return FT_IO_ERROR;
    return FT_OK;
}

// Only the read timeout is stored, for Read to use; the write timeout is ignored.
FtStatus FtdiDriver::SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FtStatus s;
    auto d = find(h, &s);
    if (d)
        d->readTimeout = readMs;
    return s;
}

FtStatus FtdiDriver::SetEventNotification(FtHandle h, std::uint32_t mask, std::shared_ptr<Event> event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FtStatus s;
    auto d = find(h, &s);
    if (d) {
        d->eventMask = mask;
        // The mask and the event are replaced together under the lock, so the pump never sees one
        // without the other; a null event stops notification.
        d->event = std::move(event);
    }
    return s;
}

FtStatus FtdiDriver::GetStatus(FtHandle h, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* ev)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FtStatus s;
    auto d = find(h, &s);
    if (!d)
        return s;
    if (!rx || !tx || !ev)
        return FT_INVALID_PARAMETER;
    *rx = static_cast<std::uint32_t>(d->rx.size());
    *tx = 0;
    *ev = 0;
    return FT_OK;
}

FtStatus FtdiDriver::GetQueueStatus(FtHandle h, std::uint32_t* rx)
{
    std::uint32_t n = 0, tx = 0, ev = 0;
    // Goes through GetStatus with local variables, so the handle is checked before the rx pointer.
    const FtStatus s = GetStatus(h, &n, &tx, &ev);
    if (s != FT_OK)
        return s;
    if (!rx)
        return FT_INVALID_PARAMETER;
    *rx = n;
    return FT_OK;
}

FtStatus FtdiDriver::EE_Read(FtHandle h, FtProgramData* data)
{
    if (!data)
        return h ? FT_INVALID_PARAMETER : FT_INVALID_HANDLE;
    char manufacturer[128] = {}, description[128] = {}, serial[128] = {};
    const FtStatus s = control(h, [&](FtdiApi& a) {
        return a.getStrings(manufacturer, sizeof manufacturer, description, sizeof description, serial, sizeof serial);
    });
    // FT_IO_ERROR can mean either that the strings failed or that the device is dead. A fresh
    // lookup tells them apart: a live handle gives FT_EEPROM_READ_FAILED, a dead one FT_IO_ERROR,
    // and one closed in the meantime FT_INVALID_HANDLE.
    if (s == FT_IO_ERROR) {
        // The strings could not be read; if the handle itself is fine, report it as D2XX does.
        std::lock_guard<std::mutex> lock(mutex_);
        FtStatus hs;
        if (find(h, &hs))
            return FT_EEPROM_READ_FAILED;
        return hs;
    }
    if (s != FT_OK)
        return s;
    // Forces a terminator in case the library filled a buffer to its full length.
    manufacturer[sizeof manufacturer - 1] = description[sizeof description - 1] = serial[sizeof serial - 1] = '\0';
    // The manufacturer id is the letter prefix of FTDI serial numbers ("FT" in "FTA1B2C3").
    char id[8] = {};
    // Collects leading letters, at most 7, stopping at the first non-letter, then cuts the result
    // to 2. "FTA1B2C3" collects "FTA" and becomes "FT"; a serial that starts with a digit gives an
    // empty id.
    for (std::size_t i = 0; i < sizeof id - 1 && std::isalpha(static_cast<unsigned char>(serial[i])); ++i)
        id[i] = serial[i];
    if (std::strlen(id) > 2)
        id[2] = '\0';
    copyBounded(data->Manufacturer, data->ManufacturerSize, manufacturer);
    copyBounded(data->ManufacturerId, data->ManufacturerIdSize, id);
    copyBounded(data->Description, data->DescriptionSize, description);
    copyBounded(data->SerialNumber, data->SerialNumberSize, serial);
    return FT_OK;
}

FtStatus FtdiDriver::SetReadAbort(FtHandle h, bool on)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up without find, so a dead device can still be aborted; only an unknown handle is
        // rejected.
        auto it = devices_.find(h);
        if (h == 0 || it == devices_.end())
            return FT_INVALID_HANDLE;
        it->second->abort = on;
    }
    // Wakes any blocked Read so it rechecks its predicate and returns with what is queued.
    cond_.notifyAll();
    return FT_OK;
}

} // namespace port

// The libftdi1 backend's own logic over a fake of the libftdi calls: opening with the configured ids,
// the latency timer, status mapping, purge directions, line settings, EEPROM strings and unplugging.
#include "platform/QDConnectionCtrl.h"
#include "port/FtDriverFactory.h"
#include "port/FtdiDriver.h"
#include "port/SimBridge.h"
#include "tests/support/FakeFtdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <QtGlobal>

using namespace port;
using testsupport::FakeFtdiBus;

namespace {

// Members are built in declaration order, so the clock and the fake bus exist before the driver
// that is constructed from them.
struct Ftdi {
    explicit Ftdi(FtdiOptions options = {}) : driver(options, bus.factory(), clock) {}
    // True if the fake bus logged this exact call text at any point.
    bool called(const std::string& call)
    {
        const auto c = bus.calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    SteppedClock clock;
    FakeFtdiBus bus;
    FtdiDriver driver;
};

} // namespace

TEST(FtdiDriver, OpensTheConfiguredBridgeWithA2msLatencyTimer)
{
    Ftdi f;
    FtHandle h = 0;
    ASSERT_EQ(f.driver.Open(0, &h), FT_OK);
    // The bus logs each libftdi call as text. First comes the open with the default ids, used when
    // no FtdiOptions are given, then straight after it the latency timer of 2.
    const auto c = f.bus.calls();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "open 0403:6001 0");
    EXPECT_EQ(c[1], "setLatencyTimer 2");

    Ftdi g(FtdiOptions{0x1234, 0xABCD});
    ASSERT_EQ(g.driver.Open(0, &h), FT_OK);
    // Configured ids appear in the log as lowercase hex.
    EXPECT_EQ(g.bus.calls()[0], "open 1234:abcd 0");
}

TEST(FtdiDriver, OpenFailuresBecomeStatuses)
{
    struct Case {
        int libftdi;
        FtStatus status;
    } cases[] = {{-3, FT_DEVICE_NOT_FOUND}, {-4, FT_DEVICE_NOT_OPENED}, {-5, FT_DEVICE_NOT_OPENED},
                 {-8, FT_DEVICE_NOT_OPENED}, {-12, FT_DEVICE_NOT_FOUND}, {-11, FT_OTHER_ERROR}, {0, FT_OK}};
    // openStatus is static, so the code mapping is checked without any device.
    for (const auto& c : cases)
        EXPECT_EQ(FtdiDriver::openStatus(c.libftdi), c.status) << c.libftdi;

    Ftdi f;
    // Starts non-zero so the test sees a failed Open reset the handle to 0.
    FtHandle h = 7;
    f.bus.denyPermission(true);
    EXPECT_EQ(f.driver.Open(0, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(h, 0u);
    f.bus.denyPermission(false);
    f.bus.unplug();
    EXPECT_EQ(f.driver.Open(0, &h), FT_DEVICE_NOT_FOUND);
    f.bus.plugIn();
    // The open itself succeeds but the latency timer fails. The driver reports FT_IO_ERROR and
    // closes the device again instead of leaving it open.
    f.bus.failCall("setLatencyTimer", -2);
    EXPECT_EQ(f.driver.Open(0, &h), FT_IO_ERROR);
    EXPECT_TRUE(f.called("close"));
}

TEST(FtdiDriver, PurgeUsesTheFlushOfEachDirection)
{
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> calls;
    } cases[] = {{FT_PURGE_RX, {"tciflush"}}, {FT_PURGE_TX, {"tcoflush"}}, {FT_PURGE_RX | FT_PURGE_TX, {"tciflush", "tcoflush"}}};
    for (const auto& c : cases) {
        // Each case uses a fresh driver, and the log is cleared after Open, so only the purge's
        // own calls are compared. Both bits give the receive flush first.
        Ftdi f;
        FtHandle h = 0;
        ASSERT_EQ(f.driver.Open(0, &h), FT_OK);
        f.bus.clearCalls();
        ASSERT_EQ(f.driver.Purge(h, c.mask), FT_OK);
        auto calls = f.bus.calls();
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(FtdiDriver, ReceivePurgeLeavesNoOldBytesWhileTheBridgeDelivers)
{
    // The pump may be between taking bytes from the bridge and queueing them when a purge comes; those
    // bytes are old and must not land in the queue after it. Many purges make the interleaving likely.
    Ftdi f;
    FtHandle h = 0;
    ASSERT_EQ(f.driver.Open(0, &h), FT_OK);
    const std::vector<std::uint8_t> chunk(16, 0xAA);
    int stale = 0;
    for (int i = 0; i < 200 && stale == 0; ++i) {
        f.bus.streamUntilFlush(chunk);
        const std::uint64_t start = f.bus.reads();
        // Two more reads after the stream starts show the pump is inside its read-and-queue cycle
        // when the purge comes.
        ASSERT_TRUE(FakeFtdiBus::waitUntil([&] { return f.bus.reads() >= start + 2; })); // the pump is busy
        // Odd rounds purge only the receive side; even rounds purge both directions.
        ASSERT_EQ(f.driver.Purge(h, i % 2 ? FT_PURGE_RX : FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        ASSERT_TRUE(f.bus.pumpSettledAfter(f.bus.reads()));
        // Starts at 1 so that a status call which wrote nothing counts as stale. The round is
        // stored plus one so that a failure in round 0 is not read as 0.
        std::uint32_t rx = 1;
        ASSERT_EQ(f.driver.GetQueueStatus(h, &rx), FT_OK);
        if (rx != 0)
            stale = i + 1;
    }
    EXPECT_EQ(stale, 0) << "old bytes after purge " << stale;
}

TEST(FtdiDriver, LineSettings)
{
    Ftdi f;
    FtHandle h = 0;
    ASSERT_EQ(f.driver.Open(0, &h), FT_OK);
    f.bus.clearCalls();
    EXPECT_EQ(f.driver.SetBaudRate(h, 921600), FT_OK);
    EXPECT_EQ(f.driver.SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_2, FT_PARITY_EVEN), FT_OK);
    EXPECT_EQ(f.driver.SetFlowControl(h, FT_FLOW_XON_XOFF, 0x11, 0x13), FT_OK);
    EXPECT_EQ(f.driver.SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0), FT_OK);
    EXPECT_EQ(f.driver.SetChars(h, 0x0D, 1, 0x00, 0), FT_OK);
    EXPECT_EQ(f.driver.SetDtr(h), FT_OK);
    EXPECT_EQ(f.driver.ClrRts(h), FT_OK);
    EXPECT_EQ(f.driver.ResetDevice(h), FT_OK);
    EXPECT_EQ(f.driver.ResetPort(h), FT_OK);
    // Parameters are logged in decimal, so the flow-control characters 0x11 and 0x13 appear as 17
    // and 19. SetChars turns into two calls, one for the event character and one for the error
    // character.
    const std::vector<std::string> expected = {
        "setBaudrate 921600", "setLineProperty 8 2 2", "setFlowControlXonXoff 17 19", "setFlowControl 256",
        "setEventChar 13 1", "setErrorChar 0 0", "setDtr 1", "setRts 0", "usbReset", "resetPort"};
    EXPECT_EQ(f.bus.calls(), expected);

    EXPECT_EQ(f.driver.SetDataCharacteristics(h, 9, FT_STOP_BITS_1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(f.driver.SetFlowControl(h, 0x0800, 0, 0), FT_INVALID_PARAMETER);
    f.bus.failCall("setBaudrate", -1);
    EXPECT_EQ(f.driver.SetBaudRate(h, 300), FT_IO_ERROR);

    std::uint32_t modem = 0;
    ASSERT_EQ(f.driver.GetModemStatus(h, &modem), FT_OK);
    EXPECT_EQ(modem & 0x30u, 0x30u);
}

TEST(FtdiDriver, EepromStringsAndTheManufacturerId)
{
    Ftdi f;
    FtHandle h = 0;
    ASSERT_EQ(f.driver.Open(0, &h), FT_OK);
    char manufacturer[32], id[16], description[16], serial[16];
    FtProgramData pd;
    pd.Manufacturer = manufacturer;
    pd.ManufacturerSize = sizeof manufacturer;
    pd.ManufacturerId = id;
    pd.ManufacturerIdSize = sizeof id;
    pd.Description = description;
    pd.DescriptionSize = sizeof description;
    pd.SerialNumber = serial;
    pd.SerialNumberSize = sizeof serial;
    ASSERT_EQ(f.driver.EE_Read(h, &pd), FT_OK);
    EXPECT_STREQ(manufacturer, "FTDI");
    EXPECT_STREQ(id, "FT");
    EXPECT_EQ(std::strlen(description), sizeof description - 1);
    EXPECT_STREQ(serial, "FTA1B2C3");
    f.bus.failCall("getStrings", -7);
    EXPECT_EQ(f.driver.EE_Read(h, &pd), FT_EEPROM_READ_FAILED);
}

TEST(FtdiDriver, TheLinkOpensAndLosesTheBridge)
{
    Ftdi f;
    DirectHandoff handoff;
    // The board link runs over the libftdi driver and the fake bus. Connect sets 921600 baud and
    // the line properties that are logged as 8 0 0.
    QDConnectionCtrl link(f.driver, f.clock, handoff);
    ASSERT_TRUE(link.Connect());
    EXPECT_TRUE(f.called("setBaudrate 921600"));
    EXPECT_TRUE(f.called("setLineProperty 8 0 0"));
    EXPECT_TRUE(link.ReadEeprom());
    EXPECT_STREQ(link.Data().device.serialNumber, "FTA1B2C3");

    f.bus.unplug(); // the pump's next read fails: the handle answers FT_IO_ERROR from now on
    std::uint32_t rx = 0;
    // The pump notices the unplug on its own thread, so the test polls until the handle reports
    // FT_IO_ERROR before it checks the link.
    ASSERT_TRUE(testsupport::FakeFtdiBus::waitUntil([&] { return f.driver.GetQueueStatus(link.Data().device.handle, &rx) == FT_IO_ERROR; }));
    EXPECT_FALSE(link.Zero());
    // A command after the loss fails as a write failure, and afterwards the link neither
    // reconnects nor keeps its reader.
    EXPECT_EQ(link.GetLastStatus(), board::RESP_WriteFail);
    EXPECT_FALSE(link.Connect());
    EXPECT_FALSE(link.HasReader());
}

TEST(FtDriverChoice, WithoutABridgeTheSimulatedBoardStandsIn)
{
    // These ids must make the choice fall back to the simulator. They are unset straight after the
    // choice so they do not reach later tests.
    qputenv("KELVO_FTDI_VENDOR", "fffe"); // ids no bridge carries
    qputenv("KELVO_FTDI_PRODUCT", "fffd");
    std::ostringstream log;
    FtDriverChoice choice = chooseFtDriver(log);
    qunsetenv("KELVO_FTDI_VENDOR");
    qunsetenv("KELVO_FTDI_PRODUCT");
    ASSERT_TRUE(choice.driver);
    ASSERT_TRUE(choice.simulator);
    // The fallback is announced on the given stream in exactly this one line.
    EXPECT_EQ(log.str(), "Kelvo: no USB bridge fffe:fffd found; using the simulated force platform\n");
    FtHandle h = 0;
    EXPECT_EQ(choice.driver->Open(0, &h), FT_OK);
    // The simulator stays reachable beside the driver, so a load can be set while the handle is
    // open.
    choice.simulator->setLoad(700, 10, -20);
    EXPECT_EQ(choice.driver->Close(h), FT_OK);
}

/*
 * Builds driver harnesses by name. The only backend made here runs the real FtdiDriver with
 * default options over a FakeFtdiBus, and the bus both delivers arriving bytes and pulls the plug.
 */
#include "tests/support/DriverHarness.h"

#include "port/FtdiDriver.h"
#include "tests/support/FakeFtdi.h"

namespace testsupport {
namespace {

class FtdiHarness final : public DriverHarness {
public:
    FtdiHarness() : driver_(port::FtdiDriver::Options{}, bus_.factory(), clock_) {}
    port::FtDriver& driver() override { return driver_; }
    port::SteppedClock& clock() override { return clock_; }
    void arrive(port::FtHandle, const std::vector<std::uint8_t>& bytes) override { bus_.send(bytes); }
    void unplug() override { bus_.unplug(); }

private:
    // Declared before driver_ so that the clock and bus are constructed when the driver's
    // constructor receives the bus factory and the clock.
    port::SteppedClock clock_;
    FakeFtdiBus bus_;
    port::FtdiDriver driver_;
};

} // namespace

std::vector<std::string> harnessNames() { return {"sim", "ftdi"}; }

std::unique_ptr<DriverHarness> makeHarness(const std::string& name)
{
    if (name == "ftdi")
        return std::make_unique<FtdiHarness>();
    // Any other name, "sim" included, gives null.
    return nullptr;
}

} // namespace testsupport

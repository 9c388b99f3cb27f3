#pragma once
// A driver backend under the driver contract test: the driver, the stepped clock it runs on, and a way
// to make bytes arrive from the device side and to pull the plug.
#include "port/FtDriver.h"
#include "port/SteppedClock.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class DriverHarness {
public:
    virtual ~DriverHarness() = default;
    virtual port::FtDriver& driver() = 0;
    virtual port::SteppedClock& clock() = 0;
    virtual void arrive(port::FtHandle handle, const std::vector<std::uint8_t>& bytes) = 0;
    virtual void unplug() = 0;
};

// Backends besides the simulated bridge ("sim", made by the test itself): "ftdi" (the libftdi1 backend
// over a fake of the libftdi calls).
std::vector<std::string> harnessNames();
std::unique_ptr<DriverHarness> makeHarness(const std::string& name);

} // namespace testsupport

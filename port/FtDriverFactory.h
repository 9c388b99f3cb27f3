#pragma once
// Picks the program's bridge: the real USB bridge when libftdi1 finds one, the simulated board otherwise,
// and says which on the given stream. The vendor and product ids come from the environment variables
// KELVO_FTDI_VENDOR and KELVO_FTDI_PRODUCT (hexadecimal), FTDI's 0403:6001 otherwise.
#include "port/FtDriver.h"

#include <iosfwd>
#include <memory>

namespace port {

class SimBridge;

struct FtDriverChoice {
    std::unique_ptr<FtDriver> driver;
    SimBridge* simulator = nullptr; // the simulated bridge when no real one was found (owned by driver)
};

FtDriverChoice chooseFtDriver(std::ostream& log);

} // namespace port

/*
 * Chooses between the libftdi1 driver and the simulated bridge by counting the attached bridges
 * that have the configured ids, then logs the choice. Either id can be overridden from the
 * environment, and any value that is not accepted keeps the default.
 */
#include "port/FtDriverFactory.h"

#include "port/FtdiDriver.h"
#include "port/SimBridge.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace port {
namespace {

int idFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    // Base 16, so "6015" is read as 0x6015.
    const long value = std::strtol(text, &end, 16);
    // The whole string must parse, and the value must lie in 1..0xFFFF: "60x", "0" and "10000" all
    // fall back to the default.
    return (end && *end == '\0' && value > 0 && value <= 0xFFFF) ? static_cast<int>(value) : fallback;
}

} // namespace

FtDriverChoice chooseFtDriver(std::ostream& log)
{
    FtdiDriver::Options options;
    options.vendor = idFromEnvironment("KELVO_FTDI_VENDOR", options.vendor);
    options.product = idFromEnvironment("KELVO_FTDI_PRODUCT", options.product);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", options.vendor, options.product);

    FtDriverChoice choice;
    // Bridges are counted once, here; a bridge plugged in after this call does not change the
    // choice.
    if (countFtdiBridges(options.vendor, options.product) > 0) {
        log << "Kelvo: force platform on the USB bridge " << ids << " (libftdi1)" << std::endl;
        choice.driver = std::make_unique<FtdiDriver>(options);
        return choice;
    }
    log << "Kelvo: no USB bridge " << ids << " found; using the simulated force platform" << std::endl;
    auto sim = std::make_unique<SimBridge>(systemClock());
    // The simulated board starts with no load on it.
    sim->setLoad(0.0, 0.0, 0.0);
    // The raw pointer is taken before the move; from then on the driver owns the simulator, and
    // the pointer is valid only while the driver lives.
    choice.simulator = sim.get();
    choice.driver = std::move(sim);
    return choice;
}

} // namespace port

#include "tests/support/DriverHarness.h"

namespace testsupport {

std::vector<std::string> harnessNames() { return {"sim"}; }

std::unique_ptr<DriverHarness> makeHarness(const std::string&) { return nullptr; }

} // namespace testsupport

// Construction and the program relays' function codes.

#include "driverk12x/DeviceDriverK12X.h"

#include <iterator>

namespace Corvane::Controlers {

using namespace K12X;

DeviceDriverK12X::DeviceDriverK12X(DeviceDriverBase& lpcCommanderBase)
    : DeviceDriverBase(lpcCommanderBase, DeferIdentification) {
    Identify();
    // The login states set LevelActive() from the device; the record itself
    // is not kept, and a device that does not answer changes nothing.
    AccessLevel_LogsStates states;
    (void)AccessLevel_LogsStates_Get(states);
}

DeviceDriverK12X::~DeviceDriverK12X() = default;

namespace {
// Device code n (1..5) is entry n; code 0 and every code above 5 is none.
constexpr ERelayProgramFunctions DeviceFunctions[] = {K12X::none, segments, bands, watching, servo, cooler};
} // namespace

ERelayProgramFunctions DeviceDriverK12X::RelayFunction_FromMcu(std::uint8_t bFunction) noexcept {
    return bFunction < std::size(DeviceFunctions) ? DeviceFunctions[bFunction] : K12X::none;
}

std::uint8_t DeviceDriverK12X::RelayFunction_ToMcu(ERelayProgramFunctions function) noexcept {
    for (std::uint8_t code = 1; code < std::size(DeviceFunctions); ++code)
        if (DeviceFunctions[code] == function) return code;
    return 0; // a function the device does not number
}

} // namespace Corvane::Controlers

#if defined(CTLR_WITH_SIM)
#include "ctlrsim/Device.h"
#include "K40Hooks.h"

namespace ctlr {

// Until the simulator knows the K40's own commands: a device that identifies
// as a K40 and answers the common commands.
std::unique_ptr<ctlrsim::Device> MakeK40SimulatedDevice(std::uint8_t address) {
    ctlrsim::DeviceSetup setup;
    setup.address = address;
    setup.family = ctlrsim::family::K40;
    setup.serialNumber = 40123;
    setup.version.interfaceName = "K40";
    return std::make_unique<ctlrsim::CommonDevice>(setup);
}

} // namespace ctlr
#endif

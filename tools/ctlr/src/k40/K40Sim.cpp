#if defined(CTLR_WITH_SIM)
#include "K40Device.h"
#include "K40Hooks.h"
#include "ctlrsim/Models.h"

namespace ctlr {

// The simulated K40 of the demo: the model's default setup, factory passwords.
std::unique_ptr<ctlrsim::Device> MakeK40SimulatedDevice(std::uint8_t address) {
    ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
    setup.address = address;
    setup.serialNumber = 40123;
    return ctlrsim::MakeK40Device(setup);
}

} // namespace ctlr
#endif

// The P9 among the simulator's models: a controller that speaks only the
// compact P9 frame format.

#include "ctlrsim/Models.h"

namespace ctlrsim {

namespace {

DeviceSetup P9Setup() {
    DeviceSetup s;
    s.family = family::P9;
    s.speaksMain = false;
    s.speaksP9 = true;
    s.version.major = 3;
    s.version.minor = 2;
    s.version.interfaceName = "P9";
    s.configuration.programs = 1;
    s.process.bands.resize(1);
    return s;
}

} // namespace

} // namespace ctlrsim

CTLRSIM_MODEL(p9) {
    return {{"p9", family::P9, "P9 controller, P9 frames only"},
            P9Setup,
            [](DeviceSetup s) -> std::unique_ptr<Device> {
                return std::make_unique<CommonDevice>(std::move(s));
            }};
}

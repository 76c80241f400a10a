// The P9 among the simulator's models: a controller that speaks only the
// compact P9 frame format, and its equithermal variant "p9j".

#include "P9Device.h"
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

DeviceSetup P9jSetup() {
    DeviceSetup s = P9Setup();
    s.version.familyDerivation = P9Device::EquithermalDerivation;
    s.version.interfaceName = "P9J";
    return s;
}

} // namespace

} // namespace ctlrsim

CTLRSIM_MODEL(p9) {
    ModelEntry p9{{"p9", family::P9, "P9 controller, P9 frames only"}, P9Setup, MakeP9Device};
    p9.variants.push_back(
        {{"p9j", family::P9, "P9 equithermal controller: heating curve, day programs, clock"},
         P9jSetup,
         MakeP9Device});
    return p9;
}

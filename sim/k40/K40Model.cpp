// The K40 among the simulator's models.

#include "K40Device.h"
#include "ctlrsim/Models.h"

namespace ctlrsim {

namespace {

DeviceSetup K40Setup() {
    DeviceSetup s;
    s.family = family::K40;
    s.version.major = 2;
    s.version.minor = 14;
    s.version.interfaceCommon = 1;
    s.version.interfaceDerivation = 1;
    s.version.interfaceName = "K40";
    auto& c = s.configuration;
    c.analogInputsMin = 1;
    c.analogInputsMax = 8;
    c.analogInputTypes = 16;
    c.binaryInputsMin = 0;
    c.binaryInputsMax = 8;
    c.binaryOutputsMin = 0;
    c.binaryOutputsMax = 16;
    c.analogOutputsMin = 0;
    c.analogOutputsMax = 4;
    // Programs are addressed by one byte in the K40's commands, as are directory entries, so
    // neither this limit nor recordDirectoryItems can usefully exceed 256.
    c.programs = 100;
    c.programSegments = 1;
    c.programSteps = 15;
    c.recordDirectoryItems = 50;
    c.maximalSerialSpeed = 115200;
    s.process.stages = 15;
    return s;
}

} // namespace

} // namespace ctlrsim

// The description is built from the default options, so it follows them: "1111, 2222, 3333, 4444,
// 5555". The factory below calls the one-argument MakeK40Device, which uses the same defaults, so
// the listed passwords are those the device starts with.
CTLRSIM_MODEL(k40) {
    std::string passwords;
    const K40Options defaults;
    for (std::size_t level = 1; level < defaults.levels.size(); ++level)
        passwords += (passwords.empty() ? "" : ", ") + defaults.levels[level].password;
    return {{"k40", family::K40, "K40 controller; passwords of levels 1 to 5: " + passwords}, K40Setup, [](DeviceSetup s) -> std::unique_ptr<Device> {
                return MakeK40Device(std::move(s));
            }};
}

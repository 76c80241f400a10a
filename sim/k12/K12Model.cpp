// The K12 among the simulator's models.

#include "K12Device.h"
#include "ctlrsim/Models.h"

namespace ctlrsim {

namespace {

DeviceSetup K12Setup() {
    DeviceSetup s;
    s.family = family::K12;
    s.version.major = 1;
    s.version.minor = 7;
    s.version.interfaceCommon = 1;
    s.version.interfaceDerivation = 1;
    s.version.interfaceName = "K12";
    auto& c = s.configuration;
    c.analogInputsMin = 1;
    c.analogInputsMax = 1;
    c.analogInputTypes = 6;
    c.binaryInputsMin = 0;
    c.binaryInputsMax = 0;
    c.binaryOutputsMin = 1;
    c.binaryOutputsMax = 4;
    c.analogOutputsMin = 0;
    c.analogOutputsMax = 0;
    c.programs = 40;
    c.programSegments = 4;
    c.programSteps = 8;
    c.recordDirectoryItems = 0;
    // The program's own segments decide when it ends; the common process only
    // holds it running.
    s.process.stages = 1;
    s.process.stageSeconds = 24 * 3600;
    s.process.bands.resize(1);
    return s;
}

} // namespace

} // namespace ctlrsim

CTLRSIM_MODEL(k12) {
    return {{"k12", family::K12, "K12 controller"}, K12Setup, MakeK12Device};
}

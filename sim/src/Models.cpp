#include "ctlrsim/Models.h"

#include "K12Device.h"
#include "K40Device.h"

#include <stdexcept>

namespace ctlrsim {

namespace {

DeviceSetup baseSetup() { return DeviceSetup{}; }

DeviceSetup p9Setup() {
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

DeviceSetup k40Setup() {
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
    c.programs = 100;
    c.programSegments = 1;
    c.programSteps = 15;
    c.recordDirectoryItems = 50;
    c.maximalSerialSpeed = 115200;
    s.process.stages = 15;
    return s;
}

DeviceSetup k12Setup() {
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

struct Entry {
    ModelInfo info;
    DeviceSetup (*setup)();
    std::unique_ptr<Device> (*make)(DeviceSetup);
};

std::unique_ptr<Device> makeCommon(DeviceSetup s) { return std::make_unique<CommonDevice>(std::move(s)); }
std::unique_ptr<Device> makeK40(DeviceSetup s) { return MakeK40Device(std::move(s)); }
std::unique_ptr<Device> makeK12(DeviceSetup s) { return MakeK12Device(std::move(s)); }

// One line per model. A model with commands of its own replaces makeCommon
// with a function that builds its device class.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries{
        {{"base", family::Base, "generic controller, common commands"}, baseSetup, makeCommon},
        {{"p9", family::P9, "P9 controller, P9 frames only"}, p9Setup, makeCommon},
        {{"k40", family::K40, "K40 controller"}, k40Setup, makeK40},
        {{"k12", family::K12, "K12 controller"}, k12Setup, makeK12},
    };
    return entries;
}

const Entry& find(std::string_view model) {
    for (const auto& e : table())
        if (e.info.name == model) return e;
    throw std::invalid_argument("unknown device model \"" + std::string(model) + "\"");
}

} // namespace

const std::vector<ModelInfo>& Models() {
    static const std::vector<ModelInfo> infos = [] {
        std::vector<ModelInfo> v;
        for (const auto& e : table()) v.push_back(e.info);
        return v;
    }();
    return infos;
}

DeviceSetup ModelSetup(std::string_view model) { return find(model).setup(); }

std::unique_ptr<Device> MakeDevice(std::string_view model, DeviceSetup setup) {
    return find(model).make(std::move(setup));
}

std::unique_ptr<Device> MakeDevice(std::string_view model, std::uint8_t address, ByteOrder order,
                                   std::uint32_t serialNumber) {
    DeviceSetup s = ModelSetup(model);
    s.address = address;
    s.order = order;
    s.serialNumber = serialNumber != 0 ? serialNumber : 10000u + address;
    return MakeDevice(model, std::move(s));
}

} // namespace ctlrsim

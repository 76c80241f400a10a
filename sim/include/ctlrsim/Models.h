#pragma once

// The device models the simulator can put on a line, by name. A model issue
// adds its class (sim/<model>/...) and points its entry in src/Models.cpp at it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ctlrsim/Device.h"

namespace ctlrsim {

struct ModelInfo {
    std::string name;        // "base", "p9", "k40"
    std::uint16_t family;
    std::string description;
};

const std::vector<ModelInfo>& Models();

// The settings of a model's device before any change: identity, version,
// capacities. std::invalid_argument for an unknown model name.
DeviceSetup ModelSetup(std::string_view model);

// A device of the named model. std::invalid_argument for an unknown name.
std::unique_ptr<Device> MakeDevice(std::string_view model, DeviceSetup setup);
std::unique_ptr<Device> MakeDevice(std::string_view model, std::uint8_t address,
                                   ByteOrder order = ByteOrder::Little, std::uint32_t serialNumber = 0);

} // namespace ctlrsim

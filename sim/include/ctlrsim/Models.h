#pragma once

// The device models the simulator can put on a line, by name: the generic
// controller "base", and every model with a folder sim/<model>/ and its line
// in the list of models (SC_MODELS in the top-level CMakeLists.txt). A model's
// folder registers it once, in any one of its sources:
//
//     CTLRSIM_MODEL(k40) {
//         return {{"k40", family::K40, "K40 controller"}, K40Setup, MakeK40Device};
//     }
//
// The build collects the registrations; nothing here knows a model.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ctlrsim/Device.h"

namespace ctlrsim {

struct ModelInfo {
    std::string name; // "base", "p9", "k40"
    std::uint16_t family;
    std::string description;
};

// What a model registers: its name, the settings of its device before any
// change (identity, version, capacities) and how a device is built from them.
struct ModelEntry {
    ModelInfo info;
    std::function<DeviceSetup()> setup;
    std::function<std::unique_ptr<Device>(DeviceSetup)> make;
    // Variants of the model under names of their own ("p9j" beside "p9"),
    // listed right after it.
    std::vector<ModelEntry> variants{};
};

// The registrations of the model folders, in list order (made by the build).
std::vector<ModelEntry> RegisteredModels();

const std::vector<ModelInfo>& Models();

// The settings of a model's device before any change: identity, version,
// capacities. std::invalid_argument for an unknown model name.
DeviceSetup ModelSetup(std::string_view model);

// A device of the named model. std::invalid_argument for an unknown name.
std::unique_ptr<Device> MakeDevice(std::string_view model, DeviceSetup setup);
std::unique_ptr<Device> MakeDevice(std::string_view model, std::uint8_t address,
                                   ByteOrder order = ByteOrder::Little, std::uint32_t serialNumber = 0);

} // namespace ctlrsim

// Defines the registration of the model `id` (the name of its folder): a
// function body returning its ModelEntry.
#define CTLRSIM_MODEL(id)                                                                                    \
    namespace ctlrsim::models {                                                                              \
    ModelEntry id();                                                                                         \
    }                                                                                                        \
    ::ctlrsim::ModelEntry ctlrsim::models::id()

/*
 * Looks up device models by name in a table built once, on first use, and creates devices from
 * their entries. The generic controller comes first, then each registered model followed by its
 * variants. ModelSetup() gives a model's default setup, which the caller may change before
 * MakeDevice() turns it into a device.
 */
#include "ctlrsim/Models.h"

#include <stdexcept>

namespace ctlrsim {

namespace {

// The generic controller, then every registered model.
const std::vector<ModelEntry>& table() {
    static const std::vector<ModelEntry> entries = [] {
        std::vector<ModelEntry> v;
        v.push_back({{"base", family::Base, "generic controller, common commands"},
                     [] { return DeviceSetup{}; },
                     [](DeviceSetup s) -> std::unique_ptr<Device> {
                         return std::make_unique<CommonDevice>(std::move(s));
                     }});
        for (auto& e : RegisteredModels()) {
            // Taken out before the entry itself is moved, or the variants would go with it.
            auto variants = std::move(e.variants);
            v.push_back(std::move(e));
            for (auto& variant : variants) v.push_back(std::move(variant));
        }
        return v;
    }();
    return entries;
}

// The first entry with the name wins, and an unknown name throws.
const ModelEntry& find(std::string_view model) {
    for (const auto& e : table())
        if (e.info.name == model) return e;
    throw std::invalid_argument("unknown device model \"" + std::string(model) + "\"");
}

} // namespace

const std::vector<ModelInfo>& Models() {
    static const std::vector<ModelInfo> infos = [] {
        std::vector<ModelInfo> v;
        for (const auto& e : table())
            v.push_back(e.info);
        return v;
    }();
    return infos;
}

DeviceSetup ModelSetup(std::string_view model) {
    return find(model).setup();
}

std::unique_ptr<Device> MakeDevice(std::string_view model, DeviceSetup setup) {
    return find(model).make(std::move(setup));
}

std::unique_ptr<Device> MakeDevice(std::string_view model, std::uint8_t address, ByteOrder order,
                                   std::uint32_t serialNumber) {
    DeviceSetup s = ModelSetup(model);
    s.address = address;
    s.order = order;
    // A serial number of 0 asks for one derived from the address: address 5 gets 10005.
    s.serialNumber = serialNumber != 0 ? serialNumber : 10000u + address;
    return MakeDevice(model, std::move(s));
}

} // namespace ctlrsim

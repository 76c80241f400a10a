#include "drivers/DeviceDrivers.h"

namespace Corvane::Controlers {

// Made by the build from the list of models.
std::vector<Catalog::Model> RegisteredDrivers();

const std::vector<Catalog::Model>& DeviceDriver_Models() {
    static const std::vector<Catalog::Model> models = RegisteredDrivers();
    return models;
}

const Catalog::Model* DeviceDriver_Model(DevicesFamily family) {
    for (const auto& m : DeviceDriver_Models())
        if (m.family == family) return &m;
    return nullptr;
}

const Catalog::Model* DeviceDriver_ModelOf(const DeviceDriverBase& driver) {
    const auto* m = DeviceDriver_Model(driver.Device_Get());
    return m != nullptr && m->owns(driver) ? m : nullptr;
}

std::unique_ptr<DeviceDriverBase> DeviceDriver_Make(DeviceDriverBase& identified) {
    const auto* m = DeviceDriver_Model(identified.Device_Get());
    return m != nullptr ? m->make(identified) : nullptr;
}

std::vector<DevicesFamily> DeviceDriver_Families() {
    std::vector<DevicesFamily> families;
    for (const auto& m : DeviceDriver_Models())
        families.push_back(m.family);
    return families;
}

} // namespace Corvane::Controlers

#pragma once

// The model driver for whatever controller answered: a host identifies the
// device with DeviceDriverBase and asks here for the driver of its family.
//
//     DeviceDriverBase device(channel, true);
//     auto driver = DeviceDriver_Make(device); // nullptr: no driver for the family
//     if (auto* k40 = dynamic_cast<DeviceDriverK40*>(driver.get())) ...
//
// Threads: these functions may be called from any thread; the driver made is
// used by one thread at a time, as every driver object (DeviceDriverBase.h).

#include <memory>
#include <vector>

#include "driverbase/Catalog.h"
#include "driverbase/CommonRecords.h"
#include "driverbase/DeviceDriverBase.h"
#include "drivers/Export.h"

namespace Corvane::Controlers {

// The driver of the identified device's family (Device_Get()), built from the
// base driver on the base's channel, as the model's own constructor does: it
// identifies the device again and, where the model has access levels, reads
// the login states. nullptr when no driver of this build serves the family
// (none, base, an unknown code).
DRIVERS_API std::unique_ptr<DeviceDriverBase> DeviceDriver_Make(DeviceDriverBase& identified);

// The families DeviceDriver_Make builds a driver for, in this build.
DRIVERS_API std::vector<DevicesFamily> DeviceDriver_Families();

// Every model of this build (its family, name, driver and operations), in
// the order of the build's list of models.
DRIVERS_API const std::vector<Catalog::Model>& DeviceDriver_Models();
// The model of a family; nullptr when this build has none.
DRIVERS_API const Catalog::Model* DeviceDriver_Model(DevicesFamily family);
// The model whose driver `driver` is (a model's driver, not the base driver
// of an identified device); nullptr otherwise.
DRIVERS_API const Catalog::Model* DeviceDriver_ModelOf(const DeviceDriverBase& driver);

} // namespace Corvane::Controlers

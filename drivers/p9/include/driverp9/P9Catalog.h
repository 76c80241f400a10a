#pragma once

// The P9's operations in the catalogue (driverbase/Catalog.h): every record
// of the P9 is walked by its own field list.

#include "driverbase/Catalog.h"
#include "driverp9/Export.h"

namespace Corvane::Controlers::models {
// The P9's entry in the registry of models (drivers/DeviceDrivers.h): the P9
// and its variants in the compact format (the equithermal one among them).
DRIVERP9_API Catalog::Model p9();
} // namespace Corvane::Controlers::models

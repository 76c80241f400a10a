#pragma once

// The P9GK's measured records (acquisition) as a host holds them: those of
// its kind (driverbase/family/AcquisitionRecords.inc).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driverbase/DecimalQuotient.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

#include "driverbase/family/AcquisitionRecords.inc"

} // namespace Corvane::Controlers::P9GK

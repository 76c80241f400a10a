#pragma once

// JSON of the K40's device settings records.

#include "../Json.h"
#include "driverk40/RecordsSettings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

} // namespace ctlr

#pragma once

// JSON of the K40's device settings records: printed and read from the field lists beside the
// records in their headers; nothing to add here.

#include "../Json.h"
#include "driverk40/RecordsSettings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

} // namespace ctlr

#pragma once

// JSON of the K40's diagnostics records.

#include "../Json.h"
#include "driverk40/RecordsDiagnostics.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

} // namespace ctlr

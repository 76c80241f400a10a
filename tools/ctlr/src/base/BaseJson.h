#pragma once

// JSON of the records every controller shares: printed and read from the field lists beside the
// records in their headers; nothing to add here.

#include "../Json.h"
#include "driverbase/CommonRecords.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace B = Corvane::Controlers::Base;

} // namespace ctlr

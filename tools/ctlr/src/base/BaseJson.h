#pragma once

// JSON of the records every controller shares.

#include "../Json.h"
#include "driverbase/CommonRecords.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace B = Corvane::Controlers::Base;

} // namespace ctlr

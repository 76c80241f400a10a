#pragma once

// Access levels of the K12X: login, passwords (a 16-bit number per level),
// the login states of the front panel and of the serial line, and the
// settings of each level.

#include <cstddef>
#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X {

#include "driverbase/family/AccessRecords.inc"

} // namespace Corvane::Controlers::K12X

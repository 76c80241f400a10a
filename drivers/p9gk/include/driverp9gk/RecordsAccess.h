#pragma once

// Access levels of the P9GK: login, passwords (a 16-bit number per level),
// the login states of the front panel and of the serial line, and the
// settings of each level.

#include <cstddef>
#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "portlink/FieldCodec.h"
#include "driverp9gk/Export.h"

namespace Corvane::Controlers::P9GK {

#include "driverbase/family/AccessRecords.inc"

} // namespace Corvane::Controlers::P9GK

namespace Corvane::Controlers {

// Copies one wire login state (4 bytes) into its host record; a missing
// source leaves the record as it was.
DRIVERP9GK_API void AccessLevel_LogsState_Copy(P9GK::AccessLevel_LogState& sDest,
                                               const P9GK::Wire::SAccessLevel_LogState* sSource);

} // namespace Corvane::Controlers

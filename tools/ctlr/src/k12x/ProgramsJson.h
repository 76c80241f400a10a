#pragma once

// JSON of the K12X's program records, and the checks a K12X program file
// passes before anything of it is sent.

#include <type_traits>

#include "../Json.h"
#include "driverk12x/K12XCatalog.h"
#include "driverk12x/RecordsPrograms.h"

namespace ctlr {

namespace K12XR = Corvane::Controlers::K12X;

// The program a file describes, checked for what the device keeps: every
// part present, the shape and integer ranges (by the reader), no unknown
// fields, the member values of the enumerations in the header and in every
// step slot (the device is sent all nine), at most 8 steps, relays in their
// places with functions the device has a code for. JsonFieldError names the
// first field that fails.
K12XR::ProgramOne K12XProgramFromJson(const Json& document);

} // namespace ctlr

#pragma once

// JSON of the K40's program and recording records, and the checks a program
// file passes before anything of it is sent.

#include <cstdint>
#include <string>
#include <type_traits>

#include "../Json.h"
#include "driverk40/K40Catalog.h"
#include "driverk40/RecordsPrograms.h"
#include "driverk40/RecordsRecordings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// ---- program files ----

// The program a file describes, checked for what the device accepts: the
// shape and integer ranges (by the reader), no unknown fields, the member
// values of the enumerations, a step count within the program's steps, slopes
// within their range, relay indices in their places. JsonFieldError names the
// first field that fails.
K40R::ProgramOne ProgramFromJson(const Json& document);

} // namespace ctlr

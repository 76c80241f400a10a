#pragma once

// Wire record of the K12X's error states.

#include <cstdint>

#include "driverk12x/RecordsDiagnostics.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x50, no status byte.
//   0  value errors   1  their mirror   2  settings errors   3  process errors
//   4  not evaluated
struct SErrorsStates : WireRecord<5> {};

inline void ErrorStatesLayout(FieldCodec& c, ErrorStates& s) {
    c.u8(0, s.bValueErrors);
    c.u8(1, s.bValueErrorsMirror);
    c.u8(2, s.bSettingsErrors);
    c.u8(3, s.bProcessErrors);
}

static_assert(sizeof(SErrorsStates) == 5);

} // namespace Corvane::Controlers::K12X::Wire

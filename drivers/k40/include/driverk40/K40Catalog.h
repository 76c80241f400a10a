#pragma once

// The K40's operations in the catalogue (driverbase/Catalog.h), and the
// records it walks its own way: the password, printed masked; a relay's
// program area, whose views share their bytes; a control group, whose number
// is fixed when it is made.

#include <cstdint>
#include <string>
#include <type_traits>

#include "driverbase/Catalog.h"
#include "driverk40/Export.h"
#include "driverk40/RecordsAccess.h"
#include "driverk40/RecordsControl.h"
#include "driverk40/RecordsPrograms.h"

namespace Corvane::Controlers {

namespace models {
// The K40's entry in the registry of models (drivers/DeviceDrivers.h).
DRIVERK40_API Catalog::Model k40();
} // namespace models

namespace Catalog {

template <> struct Shape<K40::AccessLevelOne_Password> : TextPasswordShape {};

// The relay's raw area, for none and unknown functions.
inline constexpr char K40RelayRawArea[] = "dwFreeThisArea";
template <>
struct Shape<K40::ProgramOne_Relay> : ProgramRelayShape<K40RelayRawArea, &K40::ProgramOne_Relay::dwFreeThisArea> {};

// Reading a group with another iIndex makes the group anew under that
// number, keeping the values read so far.
template <> struct Shape<K40::ControlParam_Group_Settings> : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        v("settings", r.settings);
        std::int32_t iIndex = r.Index();
        v("iIndex", iIndex);
        if constexpr (!std::is_const_v<R>) {
            if (iIndex != r.Index()) {
                K40::ControlParam_Group_Settings renumbered(iIndex);
                renumbered.settings = r.settings;
                renumbered.dimension = r.dimension;
                r = renumbered;
            }
        }
        v("dimension", r.dimension);
    }
};

} // namespace Catalog
} // namespace Corvane::Controlers

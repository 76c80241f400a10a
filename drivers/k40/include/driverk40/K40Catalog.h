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

// The parameter area is written in every one of its views. Reading takes the
// view of the relay's own function only (the raw area for none and unknown
// functions) and passes over the others: reading all of them would let the
// last one win.
template <> struct Shape<K40::ProgramOne_Relay> : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = K40::ERelayProgramFunctions;
        v("programFunction", r.programFunction);
        v("bRelayIndex", r.bRelayIndex);
        if constexpr (std::is_const_v<R>) {
            v("segments", r.segments);
            v("band", r.band);
            v("servo", r.servo);
            v("watching", r.watching);
            v("cooler", r.cooler);
            v("programStop", r.programStop);
            v("dwFreeThisArea", r.dwFreeThisArea);
        } else {
            const auto view = [&](F function, const char* name, auto& field) {
                if (r.programFunction == function)
                    v(name, field);
                else
                    v.Skip(name);
            };
            view(F::segments, "segments", r.segments);
            view(F::bands, "band", r.band);
            view(F::servo, "servo", r.servo);
            view(F::watching, "watching", r.watching);
            view(F::cooler, "cooler", r.cooler);
            view(F::programStop, "programStop", r.programStop);
            const bool known = r.programFunction >= F::segments && r.programFunction <= F::programStop;
            if (known)
                v.Skip("dwFreeThisArea");
            else
                v("dwFreeThisArea", r.dwFreeThisArea);
        }
    }
};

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

#pragma once

// The K12X's operations in the catalogue (driverbase/Catalog.h), and the
// records it walks its own way: the password, a number printed masked, and a
// relay's program area, whose views share their bytes.

#include <type_traits>

#include "driverbase/Catalog.h"
#include "driverk12x/Export.h"
#include "driverk12x/RecordsAccess.h"
#include "driverk12x/RecordsPrograms.h"

namespace Corvane::Controlers {

namespace models {
// The K12X's entry in the registry of models (drivers/DeviceDrivers.h).
DRIVERK12X_API Catalog::Model k12x();
} // namespace models

namespace Catalog {

inline constexpr char K12XPasswordModel[] = "K12X";
template <> struct Shape<K12X::AccessLevelOne_Password> : NumberPasswordShape<K12XPasswordModel> {};

// The parameter area is written in every one of its views. Reading takes the
// view of the relay's own function only (the raw area for the functions
// without a parameter record) and passes over the others.
template <> struct Shape<K12X::ProgramOne_Relay> : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = K12X::ERelayProgramFunctions;
        v("programFunction", r.programFunction);
        v("bRelayIndex", r.bRelayIndex);
        if constexpr (std::is_const_v<R>) {
            v("segments", r.segments);
            v("band", r.band);
            v("servo", r.servo);
            v("watching", r.watching);
            v("cooler", r.cooler);
            v("programStop", r.programStop);
            v("dwEraseThisArea", r.dwEraseThisArea);
        } else {
            bool viewed = false;
            const auto view = [&](F function, const char* name, auto& field) {
                if (r.programFunction == function) {
                    v(name, field);
                    viewed = true;
                } else {
                    v.Skip(name);
                }
            };
            view(F::segments, "segments", r.segments);
            view(F::bands, "band", r.band);
            view(F::servo, "servo", r.servo);
            view(F::watching, "watching", r.watching);
            view(F::cooler, "cooler", r.cooler);
            view(F::programStop, "programStop", r.programStop);
            if (viewed)
                v.Skip("dwEraseThisArea");
            else
                v("dwEraseThisArea", r.dwEraseThisArea);
        }
    }
};

} // namespace Catalog
} // namespace Corvane::Controlers

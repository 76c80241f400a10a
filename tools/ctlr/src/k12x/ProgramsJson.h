#pragma once

// JSON of the K12X's program records, and the checks a K12X program file
// passes before anything of it is sent.

#include <type_traits>

#include "../Json.h"
#include "driverk12x/RecordsPrograms.h"

namespace ctlr {

namespace K12XR = Corvane::Controlers::K12X;

// The parameter area is printed in every one of its views. Reading takes the
// view of the relay's own function only (the raw area for the functions
// without a parameter record) and passes over the others: the views share
// their bytes, so reading all of them would let the last one win.
template <> struct Fields<K12XR::ProgramOne_Relay> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = K12XR::ERelayProgramFunctions;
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

// The program a file describes, checked for what the device keeps: every
// part present, the shape and integer ranges (by the reader), no unknown
// fields, the member values of the enumerations in the header and in every
// step slot (the device is sent all nine), at most 8 steps, relays in their
// places with functions the device has a code for. JsonFieldError names the
// first field that fails.
K12XR::ProgramOne K12XProgramFromJson(const Json& document);

} // namespace ctlr

#pragma once

// JSON of the K40's program and recording records, and the checks a program
// file passes before anything of it is sent.

#include <cstdint>
#include <string>
#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsPrograms.h"
#include "driverk40/RecordsRecordings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// ---- programs ----

// The parameter area is printed in every one of its views. Reading takes the
// view of the relay's own function only (the raw area for none and unknown
// functions) and passes over the others: the views share their bytes, so
// reading all of them would let the last one win.
template <> struct Fields<K40R::ProgramOne_Relay> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = K40R::ERelayProgramFunctions;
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

// ---- program files ----

// The program a file describes, checked for what the device accepts: the
// shape and integer ranges (by the reader), no unknown fields, the member
// values of the enumerations, a step count within the program's steps, slopes
// within their range, relay indices in their places. JsonFieldError names the
// first field that fails.
K40R::ProgramOne ProgramFromJson(const Json& document);

} // namespace ctlr

#pragma once

// JSON of the K40's control parameter records.

#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsControl.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// The group's number is fixed when a group is made: reading a document with
// another iIndex makes the group anew under that number, keeping the values
// read so far.
template <> struct Fields<K40R::ControlParam_Group_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("settings", r.settings);
        std::int32_t iIndex = r.Index();
        v("iIndex", iIndex);
        if constexpr (!std::is_const_v<R>) {
            if (iIndex != r.Index()) {
                K40R::ControlParam_Group_Settings renumbered(iIndex);
                renumbered.settings = r.settings;
                renumbered.dimension = r.dimension;
                r = renumbered;
            }
        }
        v("dimension", r.dimension);
    }
};

} // namespace ctlr

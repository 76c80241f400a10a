#pragma once

// The K12's program in the tool's JSON. It prints every view of its ending
// step; when one is read back, the view that its program type names is taken
// last, so that it wins over the other views of the same bytes (an edited
// opt1 is not undone by the opt4 printed with it).

#include <type_traits>

#include "../Json.h"
#include "driverk12/Records.h"

namespace ctlr {

// The ending step of a program being read, with the type read just before it.
struct K12EndingIn {
    Corvane::Controlers::K12::ProgramOne_EndingStep& ending;
    Corvane::Controlers::K12::EProgramTypes type;
};

template <> struct Fields<K12EndingIn> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        namespace K = Corvane::Controlers::K12;
        auto& e = r.ending;
        if (r.type != K::opt1) v("opt1", e.opt1);
        if (r.type != K::opt2) v("opt2", e.opt2);
        if (r.type != K::opt3) v("opt3", e.opt3);
        if (r.type != K::opt4) v("opt4", e.opt4);
        switch (r.type) {
        case K::opt1:
            v("opt1", e.opt1);
            break;
        case K::opt2:
            v("opt2", e.opt2);
            break;
        case K::opt3:
            v("opt3", e.opt3);
            break;
        case K::opt4:
            v("opt4", e.opt4);
            break;
        default:
            break;
        }
    }
};

template <> struct Fields<Corvane::Controlers::K12::ProgramOne> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("header", r.header);
        v("segments", r.segments);
        if constexpr (std::is_const_v<R>) {
            v("ending", r.ending);
        } else {
            K12EndingIn in{r.ending, r.header.programType};
            v("ending", in);
        }
    }
};

} // namespace ctlr

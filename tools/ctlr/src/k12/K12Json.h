#pragma once

// The K12's program in the tool's JSON. Its ending step is printed in every
// one of its views; reading takes the view of the program's own type only and
// passes over the others: the views share their bytes, so reading all of them
// would let the last one win. A type that is none of the four reads no view
// (nothing of the ending travels for it).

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
        const auto view = [&](K::EProgramTypes type, const char* name, auto& field) {
            if (r.type == type)
                v(name, field);
            else
                v.Skip(name);
        };
        view(K::opt1, "opt1", r.ending.opt1);
        view(K::opt2, "opt2", r.ending.opt2);
        view(K::opt3, "opt3", r.ending.opt3);
        view(K::opt4, "opt4", r.ending.opt4);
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

#pragma once

// The K12's operations in the catalogue (driverbase/Catalog.h), and its
// program, walked its own way: its ending step is written in every one of its
// views; reading takes the view of the program's own type only and passes
// over the others (the views share their bytes). A type that is none of the
// four reads no view.

#include <type_traits>

#include "driverbase/Catalog.h"
#include "driverk12/Export.h"
#include "driverk12/Records.h"

namespace Corvane::Controlers {

namespace models {
// The K12's entry in the registry of models (drivers/DeviceDrivers.h).
DRIVERK12_API Catalog::Model k12();
} // namespace models

namespace Catalog {

// The ending step of a program being read, with the type read just before it.
struct K12EndingIn {
    K12::ProgramOne_EndingStep& ending;
    K12::EProgramTypes type;
};

template <> struct Shape<K12EndingIn> : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        const auto view = [&](K12::EProgramTypes type, const char* name, auto& field) {
            if (r.type == type)
                v(name, field);
            else
                v.Skip(name);
        };
        view(K12::opt1, "opt1", r.ending.opt1);
        view(K12::opt2, "opt2", r.ending.opt2);
        view(K12::opt3, "opt3", r.ending.opt3);
        view(K12::opt4, "opt4", r.ending.opt4);
    }
};

template <> struct Shape<K12::ProgramOne> : ShapeOf {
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

} // namespace Catalog
} // namespace Corvane::Controlers

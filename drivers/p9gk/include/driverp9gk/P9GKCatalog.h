#pragma once

// The P9GK's operations in the catalogue (driverbase/Catalog.h), and the
// records it walks its own way: the password, a number printed masked, and a
// calendar data item, whose links are private (written and read under their
// names through the item's accessors).

#include <cstdint>
#include <type_traits>

#include "driverbase/Catalog.h"
#include "driverp9gk/Export.h"
#include "driverp9gk/RecordsAccess.h"
#include "driverp9gk/RecordsCalendar.h"

namespace Corvane::Controlers {

namespace models {
// The P9GK's entry in the registry of models (drivers/DeviceDrivers.h).
DRIVERP9GK_API Catalog::Model p9gk();
} // namespace models

namespace Catalog {

inline constexpr char P9GKPasswordModel[] = "P9GK";
template <> struct Shape<P9GK::AccessLevelOne_Password> : NumberPasswordShape<P9GKPasswordModel> {};

template <> struct Shape<P9GK::CalendarData_Item> : ShapeOf {
    using Item = P9GK::CalendarData_Item;

    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        Link(v, r, "bIndex_This", &Item::Index_This, &Item::set_Index_This);
        Link(v, r, "bIndex_Prev", &Item::Index_Prev, &Item::set_Index_Prev);
        Link(v, r, "bIndex_Next", &Item::Index_Next, &Item::set_Index_Next);
        v("bControlType", r.bControlType);
        v("wTimeAt", r.wTimeAt);
        v("sValue", r.sValue);
    }

private:
    // A link as the byte it is; a link left out of a document stays as it was.
    template <class V, class R>
    static void Link(V& v, R& r, const char* name, std::int32_t (Item::*get)() const,
                     void (Item::*set)(std::int32_t)) {
        auto b = static_cast<std::uint8_t>((r.*get)());
        v(name, b);
        if constexpr (!std::is_const_v<R>) (r.*set)(b);
    }
};

} // namespace Catalog
} // namespace Corvane::Controlers

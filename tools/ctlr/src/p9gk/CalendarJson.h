#pragma once

// JSON of the P9GK's calendar data item, whose links are private: printed
// and read under their names through the item's accessors.

#include <cstdint>
#include <type_traits>

#include "../Json.h"
#include "driverp9gk/RecordsCalendar.h"

namespace ctlr {

template <> struct Fields<Corvane::Controlers::P9GK::CalendarData_Item> : FieldList {
    using Item = Corvane::Controlers::P9GK::CalendarData_Item;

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

} // namespace ctlr

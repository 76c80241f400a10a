#pragma once

// Wire records of the P9GK's calendar, with their layouts. Byte 0 of a reply
// is the status, 0 in the request; every byte not named is 0 in a request.

#include <cstddef>
#include <cstdint>

#include "driverp9gk/RecordsCalendar.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xC0 and request of 0xC1.
//   0  status   1  calendar type   2  control type   3  not used
//   4  control transition speed (i16)   6  not used (2)
struct SCalendar_Settings : WireRecord<8> {
    static constexpr std::size_t CalendarType = 1, ControlType = 2, TransitionSpeed = 4;
};

inline void CalendarSettingsLayout(FieldCodec& c, Calendar_Settings& s) {
    using W = SCalendar_Settings;
    c.enum8(W::CalendarType, s.calendarType);
    c.u8(W::ControlType, s.bControlType);
    c.i16(W::TransitionSpeed, s.sControlTransitionSpeed);
}

// Reply of 0xC2 (request: the entry as SSerial_GetIndexed, 0xFF for the
// count) and request of 0xC3.
//   0  status   1  the entry's index; for the request 0xFF the number of entries
//   2  last index   3  first data item
struct SCalendarTable_Item : WireRecord<4> {
    static constexpr std::size_t IndexThis = 1, IndexLast = 2, DataItemIndex = 3;
};

inline void TableItemLayout(FieldCodec& c, CalendarTable_Item& s) {
    using W = SCalendarTable_Item;
    c.u8(W::IndexThis, s.bIndex_This);
    c.u8(W::IndexLast, s.bIndex_Last);
    c.u8(W::DataItemIndex, s.bDataItemIndex);
}

// Reply of 0xC4 (request: the item as SSerial_GetIndexed, 0xFF for the
// count) and request of 0xC5.
//   0  status   1  the item's index; for the request 0xFF the number of items
//   2  previous link   3  next link   4  control type   5  not used (3)
//   8  time of day, minutes (u16)   10  value (i16)   12  not used (4)
struct SCalendarData_Item : WireRecord<16> {
    static constexpr std::size_t IndexThis = 1, IndexPrev = 2, IndexNext = 3, ControlType = 4, TimeAt = 8,
                                 Value = 10;
};

// The links are the item's own, reached through its accessors.
inline void DataItemLayout(FieldCodec& c, CalendarData_Item& s) {
    using W = SCalendarData_Item;
    if (c.reading()) {
        s.set_Index_This(c.get_u8(W::IndexThis));
        s.set_Index_Prev(c.get_u8(W::IndexPrev));
        s.set_Index_Next(c.get_u8(W::IndexNext));
    } else {
        c.put_u8(W::IndexThis, static_cast<std::uint8_t>(s.Index_This()));
        c.put_u8(W::IndexPrev, static_cast<std::uint8_t>(s.Index_Prev()));
        c.put_u8(W::IndexNext, static_cast<std::uint8_t>(s.Index_Next()));
    }
    c.u8(W::ControlType, s.bControlType);
    c.u16(W::TimeAt, s.wTimeAt);
    c.i16(W::Value, s.sValue);
}

static_assert(sizeof(SCalendar_Settings) == 8);
static_assert(sizeof(SCalendarTable_Item) == 4);
static_assert(sizeof(SCalendarData_Item) == 16);

} // namespace Corvane::Controlers::P9GK::Wire

// The calendar: its settings, the table of entries and the data items, and
// the data items' texts.

#include <cstdint>
#include <string>

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireCalendar.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;

namespace {

// A count request (index 0xFF) is answered "no such entry" with the count
// where the index goes: only that answer gives a count. Any other result is
// returned as it is, and iCount stays as it was, even on no_errors.
Base::KaErrors CountFrom(Base::KaErrors read, std::int32_t echoed, std::int32_t& iCount) {
    if (read != Base::index_out_of_range) return read;
    iCount = echoed;
    return Base::no_errors;
}

// An entry or item read by its index: the reply echoes the index at
// IndexThis. The count request's echo is the count: taken as it comes.
template <class W, class Rec, class Layout>
Base::KaErrors ReadIndexed(DriverKit kit, std::uint8_t command, std::int32_t index, Rec& record, Layout&& layout) {
    const auto request = DriverKit::Indexed(index);
    const std::uint8_t asked = request.bytes[DriverKit::SSerial_GetIndexed::Index];
    if (asked == DriverKit::SSerial_GetIndexed::CountRequest) return kit.Read<W>(command, request, record, layout);
    return kit.ReadAnswering<W>(command, request, {W::IndexThis, asked}, record, layout);
}

} // namespace

Base::KaErrors DeviceDriverP9GK::Calendar_Settings_Get(Calendar_Settings& lpsParam) {
    return Kit().Read<Wire::SCalendar_Settings>(Command::Calendar_Settings_Get, lpsParam,
                                                Wire::CalendarSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::Calendar_Settings_Set(Calendar_Settings& lpsParam) {
    return Kit().Write<Wire::SCalendar_Settings>(Command::Calendar_Settings_Set, lpsParam,
                                                 Wire::CalendarSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::CalendarTable_Get(CalendarTable& lpsTable) {
    std::int32_t count = 0;
    if (const auto r = CalendarTable_Items_Count(count); r != Base::no_errors) return r;
    auto& items = lpsTable.items.emplace(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        CalendarTable_Item item;
        // An entry that got no answer stays an empty slot, and so do the ones
        // after it; a status of the device stays in the entry.
        if (CalendarTable_Item_Get(i, item) == Base::read_data_fail) return Base::read_data_fail;
        items[static_cast<std::size_t>(i)] = item;
    }
    return Base::no_errors;
}

Base::KaErrors DeviceDriverP9GK::CalendarTable_Set(CalendarTable& lpsTable) {
    // Nothing is sent for a table without entries made; an empty slot (the
    // end of a table read that failed) stops the write there.
    if (!lpsTable.items) return Base::operation_fail;
    for (auto& slot : *lpsTable.items) {
        if (!slot) return Base::operation_fail;
        if (const auto r = CalendarTable_Item_Set(*slot); r != Base::no_errors) return r;
    }
    return Base::no_errors;
}

Base::KaErrors DeviceDriverP9GK::CalendarTable_Items_Count(std::int32_t& iCount) {
    CalendarTable_Item scratch;
    const auto r = CalendarTable_Item_Get(DriverKit::SSerial_GetIndexed::CountRequest, scratch);
    return CountFrom(r, scratch.bIndex_This, iCount);
}

Base::KaErrors DeviceDriverP9GK::CalendarTable_Item_Get(std::int32_t iIndex, CalendarTable_Item& lpsParam) {
    return ReadIndexed<Wire::SCalendarTable_Item>(Kit(), Command::CalendarTable_Item_Get, iIndex, lpsParam,
                                                  Wire::TableItemLayout);
}

Base::KaErrors DeviceDriverP9GK::CalendarTable_Item_Set(CalendarTable_Item& lpsParam) {
    return Kit().Write<Wire::SCalendarTable_Item>(Command::CalendarTable_Item_Set, lpsParam,
                                                  Wire::TableItemLayout);
}

Base::KaErrors DeviceDriverP9GK::CalendarData_Item_Count(std::int32_t& iCount) {
    CalendarData_Item scratch(-1); // its own index byte is 0xFF, the count request
    const auto r = CalendarData_Item_Get(scratch);
    return CountFrom(r, scratch.Index_This(), iCount);
}

Base::KaErrors DeviceDriverP9GK::CalendarData_Item_Get(CalendarData_Item& lpsParam) {
    // Asks for the item's own index.
    return ReadIndexed<Wire::SCalendarData_Item>(Kit(), Command::CalendarData_Item_Get, lpsParam.Index_This(),
                                                 lpsParam, Wire::DataItemLayout);
}

Base::KaErrors DeviceDriverP9GK::CalendarData_Item_Set(CalendarData_Item& lpsParam) {
    return Kit().Write<Wire::SCalendarData_Item>(Command::CalendarData_Item_Set, lpsParam,
                                                 Wire::DataItemLayout);
}

} // namespace Corvane::Controlers

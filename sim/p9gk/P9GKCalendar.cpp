// The simulated P9GK's calendar: settings, table and data items.

#include <cstdint>

#include "P9GKAreas.h"
#include "ctlrsim/Kit.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3;
constexpr std::uint8_t TableEntries = 7, DataItems = 32;
constexpr std::uint8_t NoLink = 0xFF, Root = 0x80;
constexpr std::uint16_t MinutesPerDay = 24 * 60;

// A count request is answered "no such entry" with the count where an
// entry's index goes; every other read is the store's.
void AnswerCount(ModelDevice& device, RecordStore& store, std::uint8_t read, std::uint8_t count) {
    device.Command(read, [&device, &store, count](const Request& r) -> Reply {
        if (r.payload.empty() || r.payload[0] == 0xFF)
            return device.ReplyOf(store.Size()).u8(0, status::IndexOutOfRange).u8(1, count).take();
        return store.Read(r);
    });
}

} // namespace

void InstallP9GKCalendar(ModelDevice& device) {
    // 0xC0/0xC1: type, control type, transition speed (i16 at 4).
    auto& settings = device.Add<SettingsBlock>(8);
    settings.Level(LevelTechnology).Takes(1, 3).Takes(4, 6).Valid([](const Reader& v) {
        return v[1] <= 2 && v.i16(4) >= 0 && v.i16(4) <= 9999;
    });
    settings.Put({}, device.ReplyOf(8).u8(1, 2).u8(2, 5).i16(4, 10));
    settings.Install(0xC0, 0xC1);

    // 0xC2/0xC3: the entry at 1, its last item at 2, its first item at 3.
    auto& table = device.Add<ChannelStore>(4, TableEntries, 1);
    table.Level(LevelTechnology).Takes(2, 4).Valid([](const Reader& v) {
        return v[3] < DataItems || v[3] == NoLink;
    });
    for (std::uint8_t d = 0; d < TableEntries; ++d)
        table.Put({d}, device.ReplyOf(4)
                           .u8(2, static_cast<std::uint8_t>(2 * d + 1))
                           .u8(3, static_cast<std::uint8_t>(2 * d)));
    table.Install(0xC2, 0xC3);
    AnswerCount(device, table, 0xC2, TableEntries);

    // 0xC4/0xC5: the item at 1, previous and next links, control type, the
    // time of day (u16 at 8) and the value (i16 at 10).
    auto& data = device.Add<ChannelStore>(16, DataItems, 1);
    data.Level(LevelTechnology).Takes(2, 5).Takes(8, 12).Valid([](const Reader& v) {
        return v.u16(8) < MinutesPerDay;
    });
    for (std::uint8_t i = 0; i < DataItems; ++i) {
        Writer w = device.ReplyOf(16);
        if (i < 2 * TableEntries) {
            const bool first = i % 2 == 0;
            w.u8(2, first ? static_cast<std::uint8_t>(Root | (i / 2)) : static_cast<std::uint8_t>(i - 1))
                .u8(3, first ? static_cast<std::uint8_t>(i + 1) : NoLink)
                .u8(4, 5)
                .u16(8, first ? 6 * 60 : 22 * 60)
                .i16(10, first ? 210 : 170);
        } else {
            w.u8(2, NoLink).u8(3, NoLink);
        }
        data.Put({i}, std::move(w));
    }
    data.Install(0xC4, 0xC5);
    AnswerCount(device, data, 0xC4, DataItems);
}

} // namespace ctlrsim

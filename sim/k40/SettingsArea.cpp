// The simulated K40's device settings: general, printer, communication, the
// baud-rate list and the producer settings (the hardware fitted). Each
// settings block is kept as the bytes the device sends; the time of change is
// the device's clock at the last accepted write.

#include <array>
#include <cstdint>

#include "K40Device.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3;
constexpr std::uint8_t LevelProducer = 5;

struct BaudRate {
    const char* text;
    std::uint32_t baud;
};
// The rates the K40's own line and printer port offer; an entry's two bytes
// are the rate in hundreds.
constexpr BaudRate BaudRates[] = {{"1200", 1200},   {"2400", 2400},   {"4800", 4800},   {"9600", 9600},
                                  {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200}};
constexpr std::uint8_t BaudRateCount = static_cast<std::uint8_t>(std::size(BaudRates));

bool Within(std::uint8_t v, std::uint8_t min, std::uint8_t max) {
    return v >= min && v <= max;
}

// The producer settings: the number of fitted entries ahead of each mask.
template <class Bytes> std::array<std::uint8_t, 3> Counts(const Bytes& p) {
    auto fitted = [&](std::size_t first, std::size_t n) {
        std::uint8_t c = 0;
        for (std::size_t i = first; i < first + n; ++i)
            if (p[i] != 0) ++c;
        return c;
    };
    return {fitted(10, 4), fitted(20, 8), fitted(32, 4)};
}

void Recount(Bytes& p) {
    const auto c = Counts(p);
    p[8] = c[0], p[18] = c[1], p[28] = c[2];
}

} // namespace

void InstallK40SettingsArea(K40Device& device) {
    const std::uint32_t now = device.DeviceTime();

    // 0xA0/0xA1: program kind (with time), time unit (minutes), waits for the
    // alarm, the power check and a relay, key repeat, key press, display.
    auto& general = device.Add<SettingsBlock>(16);
    general.TimeAt(12).Level(LevelTechnology).Takes(1, 9).Valid([](const Reader& v) {
        return v[1] <= 1 && v[2] <= 1 && v[3] <= 250 && Within(v[4], 150, 250) && Within(v[5], 30, 50) &&
               Within(v[6], 30, 100) && Within(v[7], 10, 250);
    });
    general.Put({}, device.ReplyOf(16).u8(3, 30).u8(4, 180).u8(5, 40).u8(6, 50).u8(7, 100).u8(8, 7));
    general.Stamp({}, now - 86400 * 12);
    general.Install(0xA0, 0xA1);

    // 0xA2/0xA3: baud rate 9600, every 5 minutes, header, order number, 2
    // note lines, program body, 3 end lines, the order number text, which
    // always ends inside the block.
    auto& printer = device.Add<SettingsBlock>(32);
    printer.TimeAt(28).Level(LevelTechnology).Takes(1, 8).Takes(11, 27).Valid([](const Reader& v) {
        return v[1] < BaudRateCount && Within(v[2], 1, 60) && v[3] <= 1 && v[4] <= 1 && v[5] <= 15 &&
               v[6] <= 1 && v[7] <= 15;
    });
    printer.AfterWrite([](Bytes& b, const Reader&, const Index&) { b[27] = 0; });
    printer.Put({}, device.ReplyOf(32).u8(1, 3).u8(2, 5).u8(3, 1).u8(4, 1).u8(5, 2).u8(6, 1).u8(7, 3).text(
                        11, 16, "LOT 117-B"));
    printer.Stamp({}, now - 86400 * 30);
    printer.Install(0xA2, 0xA3);

    // 0xA4/0xA5: 19200 baud, controlled by the PC, its own address, two
    // devices on its line. The address written is the one the device takes
    // at its next start; until then it answers at the address it has.
    auto& communication = device.Add<SettingsBlock>(32);
    communication.TimeAt(12).Level(LevelTechnology).Takes(1, 5).Takes(16, 32).Valid([](const Reader& v) {
        return v[1] < BaudRateCount && Within(v[3], 1, 240) && v[4] <= 16;
    });
    communication.Put(
        {}, device.ReplyOf(32).u8(1, 4).u8(2, 1).u8(3, device.Address()).u8(4, 2).u8(16, 2).u8(17, 3));
    communication.Stamp({}, now - 86400 * 30);
    communication.Install(0xA4, 0xA5);

    // 0xA6: an entry's text, then the rate in hundreds at 18 and 19; an index
    // past the list is echoed as 0xFF.
    device
        .List(20, BaudRates,
              [](Writer& w, const BaudRate& rate) {
                  const auto hundreds = rate.baud / 100;
                  w.text(1, 17, rate.text)
                      .u8(18, static_cast<std::uint8_t>(hundreds & 0xFF))
                      .u8(19, static_cast<std::uint8_t>(hundreds >> 8));
              })
        .PastTheEnd(ListResponder::PastEnd::MarkerWithStatus)
        .Install(0xA6);

    // 0xE0/0xE1, the hardware fitted: four analog inputs (two voltage or
    // resistance, two current), two binary inputs, six relays, two analog
    // outputs, 512 kB record memory, RS-485, printer port. The count ahead of
    // each mask must agree with the mask; the reserved bytes stay clear.
    auto& producer = device.Add<SettingsBlock>(48);
    producer.TimeAt(44).Level(LevelProducer).Valid([](const Reader& v) {
        bool valid = Within(v[2], 1, 4) && v[36] < 4 && v[40] < 3 && v[41] <= 1;
        for (std::size_t i : {4u, 5u, 6u, 7u})
            valid = valid && v[i] <= 1;
        for (std::size_t i = 10; i < 14; ++i)
            valid = valid && v[i] <= 1;
        for (std::size_t i = 20; i < 28; ++i)
            valid = valid && v[i] <= 1;
        for (std::size_t i = 32; i < 36; ++i)
            valid = valid && v[i] <= 1;
        const auto counts = Counts(v);
        return valid && v[8] == counts[0] && v[18] == counts[1] && v[28] == counts[2];
    });
    producer.AfterWrite([](Bytes& b, const Reader&, const Index&) {
        for (std::size_t i : {1u, 3u, 9u, 14u, 15u, 16u, 17u, 19u, 29u, 30u, 31u, 37u, 38u, 39u, 42u, 43u})
            b[i] = 0;
    });
    auto& p = producer.At();
    p[2] = 4;
    p[4] = 0, p[5] = 0, p[6] = 1, p[7] = 1;
    p[10] = 1, p[11] = 1;
    for (std::size_t i = 0; i < 6; ++i)
        p[20 + i] = 1;
    p[32] = 1, p[33] = 1;
    p[36] = 3;
    p[40] = 2;
    p[41] = 1;
    Recount(p);
    producer.Stamp({}, now - 86400 * 400);
    producer.Install(0xE0, 0xE1);
}

} // namespace ctlrsim

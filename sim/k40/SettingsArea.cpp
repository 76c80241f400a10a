// The simulated K40's device settings: general, printer, communication, the
// baud-rate list and the producer settings (the hardware fitted). Each
// settings block is kept as the bytes the device sends; the time of change is
// the device's clock at the last accepted write.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "K40Device.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3;
constexpr std::uint8_t LevelProducer = 5;

// One settings block: its bytes (status byte and time stamp left out) and
// where its time of change goes.
template <std::size_t N> struct Block {
    std::array<std::uint8_t, N> bytes{};
    std::size_t timeAt = 0;
    std::uint32_t timeOfChange = 0;

    Reply Read(const K40Device& device) const {
        Writer w = device.ReplyOf(N);
        w.bytes(0, bytes).u8(0, status::Ok).u32(timeAt, timeOfChange);
        return w.take();
    }
    // The request's bytes, or nothing when it is too short.
    static std::optional<std::array<std::uint8_t, N>> From(const Request& request) {
        if (request.payload.size() < N) return std::nullopt;
        std::array<std::uint8_t, N> b{};
        std::copy_n(request.payload.begin(), N, b.begin());
        return b;
    }
};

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

struct SettingsState {
    Block<16> global;        // 0xA0 / 0xA1
    Block<32> printer;       // 0xA2 / 0xA3
    Block<32> communication; // 0xA4 / 0xA5
    Block<48> producer;      // 0xE0 / 0xE1

    explicit SettingsState(K40Device& device) {
        const std::uint32_t now = device.DeviceTime();
        // Program kind (with time), time unit (minutes), waits for the alarm,
        // the power check and a relay, key repeat, key press, display.
        global.bytes = {0, 0, 0, 30, 180, 40, 50, 100, 7};
        global.timeAt = 12;
        global.timeOfChange = now - 86400 * 12;

        // Baud rate 9600, every 5 minutes, header, order number, 2 note
        // lines, program body, 3 end lines, the order number text.
        printer.bytes = {0, 3, 5, 1, 1, 2, 1, 3};
        const std::string order = "LOT 117-B";
        std::copy(order.begin(), order.end(), printer.bytes.begin() + 11);
        printer.timeAt = 28;
        printer.timeOfChange = now - 86400 * 30;

        // 19200 baud, controlled by the PC, its own address, two devices on its line.
        communication.bytes = {0, 4, 1, device.Address(), 2};
        communication.bytes[16] = 2;
        communication.bytes[17] = 3;
        communication.timeAt = 12;
        communication.timeOfChange = now - 86400 * 30;

        // Four analog inputs (two voltage or resistance, two current), two
        // binary inputs, six relays, two analog outputs, 512 kB record memory,
        // RS-485, printer port.
        auto& p = producer.bytes;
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
        producer.timeAt = 44;
        producer.timeOfChange = now - 86400 * 400;
    }

    // The number of fitted entries ahead of each mask.
    static std::array<std::uint8_t, 3> Counts(const std::array<std::uint8_t, 48>& p) {
        auto fitted = [&](std::size_t first, std::size_t n) {
            return static_cast<std::uint8_t>(std::count_if(p.begin() + static_cast<std::ptrdiff_t>(first),
                                                           p.begin() + static_cast<std::ptrdiff_t>(first + n),
                                                           [](std::uint8_t b) { return b != 0; }));
        };
        return {fitted(10, 4), fitted(20, 8), fitted(32, 4)};
    }
    static void Recount(std::array<std::uint8_t, 48>& p) {
        const auto c = Counts(p);
        p[8] = c[0], p[18] = c[1], p[28] = c[2];
    }
};

Reply WriteGlobal(K40Device& device, SettingsState& s, const Request& request) {
    const auto b = Block<16>::From(request);
    if (!b) return K40Device::StatusReply(status::IncorrectOperation);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    const auto& v = *b;
    if (v[1] > 1 || v[2] > 1 || v[3] > 250 || !Within(v[4], 150, 250) || !Within(v[5], 30, 50) ||
        !Within(v[6], 30, 100) || !Within(v[7], 10, 250))
        return K40Device::StatusReply(status::IncorrectOperation);
    std::copy_n(v.begin() + 1, 8, s.global.bytes.begin() + 1);
    s.global.timeOfChange = device.DeviceTime();
    return K40Device::StatusReply(status::Ok);
}

Reply WritePrinter(K40Device& device, SettingsState& s, const Request& request) {
    const auto b = Block<32>::From(request);
    if (!b) return K40Device::StatusReply(status::IncorrectOperation);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    const auto& v = *b;
    if (v[1] >= BaudRateCount || !Within(v[2], 1, 60) || v[3] > 1 || v[4] > 1 || v[5] > 15 || v[6] > 1 ||
        v[7] > 15)
        return K40Device::StatusReply(status::IncorrectOperation);
    std::copy_n(v.begin() + 1, 7, s.printer.bytes.begin() + 1);
    std::copy_n(v.begin() + 11, 16, s.printer.bytes.begin() + 11);
    s.printer.bytes[27] = 0; // the text always ends inside the block
    s.printer.timeOfChange = device.DeviceTime();
    return K40Device::StatusReply(status::Ok);
}

Reply WriteCommunication(K40Device& device, SettingsState& s, const Request& request) {
    const auto b = Block<32>::From(request);
    if (!b) return K40Device::StatusReply(status::IncorrectOperation);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    const auto& v = *b;
    if (v[1] >= BaudRateCount || !Within(v[3], 1, 240) || v[4] > 16)
        return K40Device::StatusReply(status::IncorrectOperation);
    // The address is the one the device takes at its next start; until then
    // it answers at the address it has.
    std::copy_n(v.begin() + 1, 4, s.communication.bytes.begin() + 1);
    std::copy_n(v.begin() + 16, 16, s.communication.bytes.begin() + 16);
    s.communication.timeOfChange = device.DeviceTime();
    return K40Device::StatusReply(status::Ok);
}

Reply WriteProducer(K40Device& device, SettingsState& s, const Request& request) {
    const auto b = Block<48>::From(request);
    if (!b) return K40Device::StatusReply(status::IncorrectOperation);
    if (const auto denied = device.Require(LevelProducer)) return K40Device::StatusReply(denied);
    auto v = *b;
    bool valid = Within(v[2], 1, 4) && v[36] < 4 && v[40] < 3 && v[41] <= 1;
    for (std::size_t i : {4u, 5u, 6u, 7u})
        valid = valid && v[i] <= 1;
    for (std::size_t i = 10; i < 14; ++i)
        valid = valid && v[i] <= 1;
    for (std::size_t i = 20; i < 28; ++i)
        valid = valid && v[i] <= 1;
    for (std::size_t i = 32; i < 36; ++i)
        valid = valid && v[i] <= 1;
    // The count ahead of each mask must agree with the mask.
    const auto counts = SettingsState::Counts(v);
    valid = valid && v[8] == counts[0] && v[18] == counts[1] && v[28] == counts[2];
    if (!valid) return K40Device::StatusReply(status::IncorrectOperation);
    v[0] = 0;
    for (std::size_t i : {1u, 3u, 9u, 14u, 15u, 16u, 17u, 19u, 29u, 30u, 31u, 37u, 38u, 39u, 42u, 43u})
        v[i] = 0;
    std::fill(v.begin() + 44, v.end(), std::uint8_t{0});
    s.producer.bytes = v;
    s.producer.timeOfChange = device.DeviceTime();
    return K40Device::StatusReply(status::Ok);
}

// 0xA6: index 0xFF asks for the count (byte 0; byte 1 the out-of-range
// status); an entry echoes its index, then the text, the rate in hundreds at
// 18 and 19. An index past the list is echoed as 0xFF.
Reply BaudRateEntry(const K40Device& device, const Request& request) {
    const std::uint8_t index = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = device.ReplyOf(20);
    if (index == 0xFF) return w.u8(0, BaudRateCount).u8(1, status::IndexOutOfRange).take();
    if (index >= BaudRateCount) return w.u8(0, 0xFF).u8(1, status::IndexOutOfRange).take();
    const auto& rate = BaudRates[index];
    const auto hundreds = rate.baud / 100;
    return w.u8(0, index)
        .text(1, 17, rate.text)
        .u8(18, static_cast<std::uint8_t>(hundreds & 0xFF))
        .u8(19, static_cast<std::uint8_t>(hundreds >> 8))
        .take();
}

} // namespace

void InstallK40SettingsArea(K40Device& device) {
    auto s = std::make_shared<SettingsState>(device);
    K40Device* d = &device;
    device.Command(0xA0, [d, s](const Request&) { return s->global.Read(*d); });
    device.Command(0xA1, [d, s](const Request& r) { return WriteGlobal(*d, *s, r); });
    device.Command(0xA2, [d, s](const Request&) { return s->printer.Read(*d); });
    device.Command(0xA3, [d, s](const Request& r) { return WritePrinter(*d, *s, r); });
    device.Command(0xA4, [d, s](const Request&) { return s->communication.Read(*d); });
    device.Command(0xA5, [d, s](const Request& r) { return WriteCommunication(*d, *s, r); });
    device.Command(0xA6, [d](const Request& r) { return BaudRateEntry(*d, r); });
    device.Command(0xE0, [d, s](const Request&) { return s->producer.Read(*d); });
    device.Command(0xE1, [d, s](const Request& r) { return WriteProducer(*d, *s, r); });
}

} // namespace ctlrsim

// The simulated P9GK's acquisition: settings, the unit table and the
// measured records that count while the device runs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "P9GKAreas.h"
#include "ctlrsim/Kit.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelStaff = 1, LevelTechnology = 3;

struct Unit {
    const char* name;
    std::uint32_t quantity;
    std::uint16_t time;
};
constexpr Unit Units[] = {{"s", 1, 1}, {"min", 1000, 60}, {"h", 1000, 3600}};
constexpr std::uint8_t UnitCount = static_cast<std::uint8_t>(std::size(Units));

constexpr std::uint8_t Records = 4; // the total record, then the watching ones
constexpr std::uint32_t InRate = 250, OutRate = 100;
constexpr std::uint64_t Billion = 1'000'000'000;

// The records' clearing times, the state of the counting.
class MeasuredRecords : public Part {
public:
    explicit MeasuredRecords(ModelDevice& device) : Part(device) {
        const std::uint32_t now = device.DeviceTime();
        const std::uint32_t ago[Records] = {30 * 86400, 86400, 3600, 60};
        for (std::uint8_t i = 0; i < Records; ++i)
            cleared_[i] = now > ago[i] ? now - ago[i] : 0;
    }

    void Install() {
        device_.Command(0xB4, [this](const Request& r) { return read(r); });
        device_.Command(0xB5, [this](const Request& r) { return clear(r); });
        device_.Command(0xB6, [this](const Request&) -> Reply {
            return device_.ReplyOf(4).u8(1, 0).u8(2, 1).u8(3, Records - 1).take();
        });
    }

private:
    Reply read(const Request& r) const {
        const std::uint8_t index = r.payload.empty() ? 0xFF : r.payload[0];
        Writer w = device_.ReplyOf(30);
        w.u8(1, index);
        if (index >= Records) return w.u8(0, status::IndexOutOfRange).take();
        const std::uint32_t now = device_.DeviceTime();
        const std::uint32_t elapsed = now > cleared_[index] ? now - cleared_[index] : 0;
        const std::uint32_t in = elapsed / 5 * 4 + std::min<std::uint32_t>(elapsed % 5, 4);
        w.u32(2, cleared_[index]);
        put(w, 8, in, std::uint64_t{in} * InRate);
        put(w, 20, elapsed - in, std::uint64_t{elapsed - in} * OutRate);
        return w.take();
    }

    // Billions part (u16), remainder part (u32), time (u32).
    static void put(Writer& w, std::size_t at, std::uint32_t time, std::uint64_t quantity) {
        w.u16(at, static_cast<std::uint16_t>(std::min<std::uint64_t>(quantity / Billion, 0xFFFF)))
            .u32(at + 2, static_cast<std::uint32_t>(quantity % Billion))
            .u32(at + 6, time);
    }

    Reply clear(const Request& r) {
        const std::uint8_t index = r.payload.empty() ? 0xFF : r.payload[0];
        if (index >= Records) return ModelDevice::StatusReply(status::IndexOutOfRange);
        if (const auto denied = device_.Require(LevelStaff)) return ModelDevice::StatusReply(denied);
        cleared_[index] = device_.DeviceTime();
        return ModelDevice::StatusReply(status::Ok);
    }

    std::array<std::uint32_t, Records> cleared_{};
};

} // namespace

void InstallP9GKAcquisition(ModelDevice& device) {
    // 0xB0/0xB1: unit, alarm bounds (i16 at 4 and 6), signal duration (8)
    // and quantity (i16 at 10).
    auto& settings = device.Add<SettingsBlock>(12);
    settings.Level(LevelTechnology).Takes(1, 2).Takes(4, 9).Takes(10, 12).Valid([](const Reader& v) {
        const auto low = v.i16(4), high = v.i16(6), quantity = v.i16(10);
        return v[1] < UnitCount && low >= -9999 && high <= 9999 && low <= high && v[8] <= 250 &&
               quantity >= 0 && quantity <= 9999;
    });
    settings.Put({}, device.ReplyOf(12).u8(1, 1).i16(4, -50).i16(6, 800).u8(8, 10).i16(10, 100));
    settings.Install(0xB0, 0xB1);

    // 0xB2: status at 0, the index (the count for 0xFF) at 1, quantity factor
    // (u32 at 2), time factor (u16 at 6), name in the last 6 bytes.
    device
        .List(14, Units,
              [](Writer& w, const Unit& u) { w.u32(2, u.quantity).u16(6, u.time).text(8, 6, u.name); })
        .IndexAt(1)
        .StatusAt(0)
        .Install(0xB2);

    device.Add<MeasuredRecords>().Install();
}

} // namespace ctlrsim

// The simulated K12X's acquisition (0xB0 to 0xB6) and program recordings
// (0x90, 0x92, 0x94).
//
// Measured records: record 0 is the total, 1 to 3 are watching records. Each
// sums the seconds the measured value spent inside and outside the alarm
// bounds and, as its quantity, the value times the seconds (value-seconds,
// raw), brought up to date whenever one is read. The records start with what
// a device in use for a while holds; the total's quantity is past 10^9, so
// its billions part is in use.
//
// Recordings: four entries of 11 bytes (status, index, program, length (2),
// time (4), interval, validity) and their values in the device's byte order,
// 4096 values of room each. Entry 0 and 1 are finished runs, 2 is running,
// 3 is free. The runs are of programs of the program store as the device
// starts with them (read through its own program commands): their values
// follow those programs' set-points.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "K12XDevice.h"
#include "K12XRecordings.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelPrograms = 2, LevelTechnology = 3;

// ---- programs and recorded runs ----

struct RunDef {
    std::uint8_t entry;
    std::uint8_t program;
    std::uint8_t validity;
    std::uint8_t interval; // seconds between values
    double fraction;       // how much of the program the run covers
    std::uint32_t daysAgo;
};

constexpr std::uint8_t Free = 0, Finished = 2, Running = 3;
constexpr RunDef Runs[] = {
    {0, 0, Finished, 60, 1.0, 5}, // tempering
    {1, 2, Finished, 30, 1.0, 2}, // hardening
    {2, 10, Running, 20, 0.4, 0}, // drying, still running
};

constexpr std::uint8_t Entries = 4;
constexpr std::size_t EntrySize = 11, EntryIndex = 1;
constexpr std::size_t ValuesPerEntry = 4096;
constexpr std::size_t EntryBytes = 2 * ValuesPerEntry;

// A small deterministic noise source: every simulated K12X records the same values.
struct Noise {
    std::uint32_t state;
    int Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % 3u) - 1;
    }
};

// A program as the device's own commands give it (0x80 header, 0x84 steps).
K12XRecordedProgram ProgramOf(ModelDevice& device, std::uint8_t number) {
    const auto ask = [&device](std::uint8_t command, std::vector<std::uint8_t> payload) {
        Request r;
        r.destination = device.Address();
        r.command = command;
        r.payload = std::move(payload);
        return device.Handle(r).value_or(std::vector<std::uint8_t>{});
    };
    const auto header = ask(0x80, {number});
    const Reader h(header, device.Order());
    std::vector<K12XProgramStep> steps;
    const std::uint8_t count = header.size() >= 16 ? std::min<std::uint8_t>(h[3], 8) : 0;
    for (std::uint8_t k = 0; k < count; ++k) {
        const auto step = ask(0x84, {number, k});
        if (step.size() < 16) break;
        const Reader v(step, device.Order());
        steps.push_back({v[11], v.i16(4), v.u16(12), v.i16(9), v.u16(6)});
    }
    return K12XProfileOf(number, K12XRestingValue, header.size() >= 16 && h[5] == 2, steps);
}

void Record(ModelDevice& device, RecordingStore& store, const RunDef& run, std::uint32_t now) {
    const K12XRecordedProgram program = ProgramOf(device, run.program);
    const double seconds = K12XProgramSeconds(program) * run.fraction;
    const auto length =
        static_cast<std::uint16_t>(std::min<double>(seconds / run.interval + 1, ValuesPerEntry));
    const std::uint32_t start =
        now - run.daysAgo * 86400u - (run.validity == Running ? static_cast<std::uint32_t>(seconds) : 0u);

    double measured = program.start;
    Noise noise{run.program * 7919u + run.entry};
    const std::size_t base = run.entry * EntryBytes;
    const double keep = std::exp(-run.interval / K12XRecordingLagSeconds);
    for (std::uint16_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * run.interval;
        if (i > 0) measured = K12XSetPoint(program, t) + (measured - K12XSetPoint(program, t)) * keep;
        const auto value = static_cast<std::int16_t>(std::lround(measured) + noise.Next());
        const auto bits = static_cast<std::uint16_t>(value);
        const auto hi = static_cast<std::uint8_t>(bits >> 8), lo = static_cast<std::uint8_t>(bits & 0xFF);
        const bool little = device.Order() == ByteOrder::Little;
        store[base + 2u * i] = little ? lo : hi;
        store[base + 2u * i + 1] = little ? hi : lo;
    }
    store.Directory().Put({run.entry}, device.ReplyOf(EntrySize)
                                           .u8(EntryIndex, run.entry)
                                           .u8(2, run.program)
                                           .u16(3, length)
                                           .u32(5, start)
                                           .u8(9, run.interval)
                                           .u8(10, run.validity));
}

// ---- measured records ----

struct Unit {
    const char* name; // 6 characters at most
    std::uint32_t quantity;
    std::uint16_t time;
};
// The time in seconds, minutes and hours; the quantity in value-seconds of
// the one-decimal value, likewise.
constexpr Unit Units[] = {{"s", 10, 1}, {"min", 10, 60}, {"h", 10, 3600}};

struct Counter {
    std::uint32_t clearedAt = 0;
    std::uint32_t inTime = 0, outTime = 0;
    std::uint64_t inQuantity = 0, outQuantity = 0;
};

struct AcquireState {
    static constexpr std::uint8_t Records = 4, Total = 0, FirstWatching = 1;
    SettingsBlock* settings = nullptr;
    std::array<Counter, Records> counters{};
    std::uint32_t updatedAt = 0;
};

void Advance(K12XDevice& device, AcquireState& s) {
    const std::uint32_t now = device.DeviceTime();
    if (now <= s.updatedAt) {
        s.updatedAt = now;
        return;
    }
    const std::uint32_t dt = now - s.updatedAt;
    s.updatedAt = now;
    const ProcessSnapshot p = device.Process();
    if (p.measured.empty()) return;
    const std::int16_t value = p.measured[0];
    const Reader settings(s.settings->At(), device.Order());
    const bool inBounds = value >= settings.i16(4) && value <= settings.i16(6);
    const std::uint64_t quantity = static_cast<std::uint64_t>(std::max<int>(value, 0)) * dt;
    for (auto& c : s.counters) {
        if (inBounds) {
            c.inTime += dt;
            c.inQuantity += quantity;
        } else {
            c.outTime += dt;
            c.outQuantity += quantity;
        }
    }
}

void PutValue(Writer& w, std::size_t at, std::uint32_t time, std::uint64_t quantity) {
    w.u16(at, static_cast<std::uint16_t>(quantity / 1'000'000'000u))
        .u32(at + 2, static_cast<std::uint32_t>(quantity % 1'000'000'000u))
        .u32(at + 6, time);
}

} // namespace

K12XRecordedProgram K12XProfileOf(std::uint8_t number, std::int16_t start, bool slopes,
                                  const std::vector<K12XProgramStep>& steps) {
    enum : std::uint8_t { FallFree = 0, FallControlled = 1, HoldEndless = 2, Hold = 3, RiseFree = 4 };
    K12XRecordedProgram p{number, start, {}};
    double value = start;
    for (const auto& s : steps) {
        const double distance = std::abs(s.goal - value);
        double ramp = 0;
        switch (s.etap) {
        case Hold:
        case HoldEndless:
            p.steps.push_back({static_cast<std::int16_t>(std::lround(value)), 0, s.hold});
            continue;
        case FallFree:
            ramp = distance / K12XFreeFallPerMinute;
            break;
        case RiseFree:
            ramp = s.rise != 0 ? s.rise : distance / K12XFreeRisePerMinute;
            break;
        default: // controlled
            ramp = slopes ? distance / std::max<double>(std::abs(s.slope), 1) : s.rise;
            break;
        }
        p.steps.push_back({s.goal, static_cast<std::uint16_t>(std::lround(std::max(ramp, 1.0))), s.hold});
        value = s.goal;
    }
    return p;
}

double K12XProgramSeconds(const K12XRecordedProgram& program) {
    double total = 0;
    for (const auto& s : program.steps)
        total += 60.0 * (s.rampMinutes + s.holdMinutes);
    return total;
}

double K12XSetPoint(const K12XRecordedProgram& program, double seconds) {
    double from = program.start, t = 0;
    for (const auto& s : program.steps) {
        const double ramp = 60.0 * s.rampMinutes, hold = 60.0 * s.holdMinutes;
        if (seconds < t + ramp) return from + (s.target - from) * (seconds - t) / ramp;
        if (seconds < t + ramp + hold) return s.target;
        t += ramp + hold;
        from = s.target;
    }
    return from;
}

void K12XDevice::installAcquire() {
    auto s = std::make_shared<AcquireState>();
    // 1 unit, 4 and 6 the alarm bounds, 8 signal duration, 10 signal quantity.
    auto& settings = Add<SettingsBlock>(12);
    s->settings = &settings;
    settings.Put({}, ReplyOf(12).u8(1, 1).i16(4, 150).i16(6, 850).u8(8, 10).i16(10, 100));
    settings.Level(LevelTechnology)
        .Takes(1, 2)
        .Takes(4, 9)
        .Takes(10, 12)
        .Valid([](const Reader& v) {
            return v[1] < std::size(Units) && v.i16(4) >= -9999 && v.i16(4) <= v.i16(6) && v.i16(6) <= 9999 &&
                   v[8] <= 250 && v.i16(10) >= 0 && v.i16(10) <= 9999;
        })
        .Install(0xB0, 0xB1);

    // The unit table: the index (and the count) at 1, the status 0xFD at 0.
    List(14, Units, [](Writer& w, const Unit& u) { w.u32(2, u.quantity).u16(6, u.time).text(8, 6, u.name); })
        .IndexAt(1)
        .StatusAt(0)
        .Install(0xB2);

    // What the records hold after a month (the total) and days (the watching ones) of use.
    const std::uint32_t now = DeviceTime();
    s->updatedAt = now;
    s->counters[0] = {now - 30u * 86400u, 2'400'000u, 192'000u, 12'345'678'901ull, 987'654'321ull};
    s->counters[1] = {now - 7u * 86400u, 560'000u, 44'800u, 3'000'000'005ull, 21'000'000ull};
    s->counters[2] = {now - 2u * 86400u, 160'000u, 12'800u, 860'000'000ull, 6'000'000ull};
    s->counters[3] = {now - 3600u, 3'300u, 300u, 1'650'000ull, 45'000ull};

    Command(0xB4, [this, s](const Request& r) -> Reply {
        const std::uint8_t index = r.payload.empty() ? 0xFF : r.payload[0];
        Writer w = ReplyOf(30);
        w.u8(1, index);
        if (index >= AcquireState::Records) return w.u8(0, status::IndexOutOfRange).take();
        Advance(*this, *s);
        const Counter& c = s->counters[index];
        w.u32(2, c.clearedAt);
        PutValue(w, 8, c.inTime, c.inQuantity);
        PutValue(w, 20, c.outTime, c.outQuantity);
        return w.take();
    });
    Command(0xB5, [this, s](const Request& r) -> Reply {
        const std::uint8_t index = r.payload.empty() ? 0xFF : r.payload[0];
        if (index >= AcquireState::Records) return StatusReply(status::IndexOutOfRange);
        if (const auto denied = Require(LevelTechnology)) return StatusReply(denied);
        Advance(*this, *s);
        s->counters[index] = Counter{DeviceTime()};
        return StatusReply(status::Ok);
    });
    Command(0xB6, [this, s](const Request&) -> Reply {
        Advance(*this, *s);
        return Bytes{status::Ok, AcquireState::Total, AcquireState::FirstWatching, AcquireState::Records - 1};
    });
}

void K12XDevice::installRecordings() {
    auto& store = Add<RecordingStore>(Entries, EntrySize, EntryIndex, Entries * EntryBytes);
    for (const auto& run : Runs)
        Record(*this, store, run, DeviceTime());
    store.Directory().At(3)[EntryIndex] = 3;
    store.Directory().IndexRequired().Install(0x90);

    // 0x92: record, block; 16 values from the record's room.
    RecordingStore* s = &store;
    Command(0x92, [this, s](const Request& r) -> Reply {
        Bytes reply(33, 0);
        if (r.payload.size() < 2) {
            reply[0] = status::IncorrectOperation;
            return reply;
        }
        if (r.payload[0] >= Entries) {
            reply[0] = status::IndexOutOfRange;
            return reply;
        }
        const auto values = s->Read(r.payload[0] * EntryBytes + r.payload[1] * 32u, 32);
        std::copy(values.begin(), values.end(), reply.begin() + 1);
        return reply;
    });
    // 0x94: deletes a finished recording; a running one is locked.
    Command(0x94, [this, s](const Request& r) -> Reply {
        const std::uint8_t index = r.payload.empty() ? 0xFF : r.payload[0];
        if (index >= Entries) return StatusReply(status::IndexOutOfRange);
        if (const auto denied = Require(LevelPrograms)) return StatusReply(denied);
        auto& entry = s->Directory().At(index);
        if (entry[10] == Running) return StatusReply(status::LockedItem);
        entry[10] = Free;
        return StatusReply(status::Ok);
    });
}

} // namespace ctlrsim

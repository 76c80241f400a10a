// The simulated K12X's programs and the settings of all programs: the
// records the device keeps, the contents it starts with, and the checks of
// what it is sent.

#include "ProgramArea.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "K12XDevice.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t Programs = 100;
constexpr std::uint8_t StepSlots = 9, FinishSlot = 8, StepsMax = 8;
constexpr std::uint8_t Relays = 4;
constexpr std::uint8_t LevelPrograms = 2, HighestLevel = 5;

// Header: 1 validity, 2 number, 3 steps, 4 lock, 5 type, 6 runs (2), 8 last change (4), 12 last run (4).
constexpr std::size_t HeaderSize = 16, HeaderValidity = 1, HeaderNumber = 2, HeaderSteps = 3, HeaderLock = 4,
                      HeaderType = 5, HeaderRuns = 6, HeaderModified = 8, HeaderLastRun = 12;
// Step: 1 program, 2 slot, 3 flags, 4 goal (2), 6 hold (2), 8 type, 9 slope (2), 11 etap, 12 rise (2), 14
// signal.
constexpr std::size_t StepSize = 16, StepProgram = 1, StepSlot = 2, StepFlags = 3, StepGoal = 4, StepHold = 6,
                      StepType = 8, StepSlope = 9, StepEtap = 11, StepRise = 12, StepSignal = 14;
// Relay: 1 program, 2 relay, 3 function code, 4 parameters (8).
constexpr std::size_t RelaySize = 12, RelayProgram = 1, RelayIndex = 2, RelayFunction = 3, RelayParams = 4;

constexpr std::uint8_t ProgramFree = 0x3D, ProgramCorrupted = 0x33, ProgramValid = 0xAE;
enum : std::uint8_t { TypeTime = 0, TypeSegment = 1, TypeSlope = 2, TypeCount = 3 };
enum : std::uint8_t { StepTime = 0, StepSlopeType = 1, StepFinish = 2, StepTypeCount = 3 };
enum : std::uint8_t {
    FallFree = 0,
    FallControlled = 1,
    HoldEndless = 2,
    Hold = 3,
    RiseFree = 4,
    RiseControlled = 5
};
constexpr std::uint8_t EtapCount = 6, ExitEtapCount = 3;
constexpr std::uint8_t Record = 2, PrintAndRecord = 3;
// The device's relay function codes.
enum : std::uint8_t { None = 0, Segments = 1, Bands = 2, Watching = 3, Servo = 4, Cooler = 5, CodeCount = 6 };

struct StepDef {
    std::uint8_t etap;
    std::int16_t goal;  // tenths of a degree
    std::uint16_t rise; // minutes (time programs)
    std::int16_t slope; // tenths of a degree per minute (slope programs)
    std::uint16_t hold; // minutes
    std::uint8_t flags = Record;
};

struct RelayDef {
    std::uint8_t relay;
    std::uint8_t code;
    std::int16_t first;      // step mask or first value
    std::uint8_t second = 0; // deviation plus or servo logic
    std::int16_t third = 0;  // deviation minus or the servo's value on
};

struct ProgramDef {
    std::uint8_t number;
    std::uint8_t type;
    std::uint8_t lock;
    std::uint16_t runs;
    std::vector<StepDef> steps;
    std::vector<RelayDef> relays;
};

const std::vector<ProgramDef>& Defined() {
    static const std::vector<ProgramDef> programs{
        // Tempering in two stages: slowly to 450.0 with the vent open, soak,
        // on to 650.0, soak, controlled cooling, then free cooling.
        {0,
         TypeTime,
         0,
         41,
         {{RiseControlled, 4500, 300, 0, 0},
          {Hold, 4500, 0, 0, 60},
          {RiseControlled, 6500, 90, 0, 0},
          {Hold, 6500, 0, 0, 20, PrintAndRecord},
          {FallControlled, 3000, 120, 0, 0},
          {FallFree, 600, 0, 0, 0}},
         {{0, Segments, 0x0003}, {1, Bands, 0x000A, 20, 15}, {2, Cooler, 3500}, {3, Watching, 7000}}},
        // Stress relief by slopes, locked for the technologist.
        {1,
         TypeSlope,
         3,
         118,
         {{RiseControlled, 5000, 0, 25, 0},
          {RiseControlled, 7500, 0, 10, 0},
          {Hold, 7500, 0, 0, 15, PrintAndRecord},
          {FallControlled, 4000, 0, 40, 0},
          {Hold, 4000, 0, 0, 30},
          {FallFree, 800, 0, 0, 0}},
         {{0, Segments, 0x0001}, {1, Bands, 0x0014, 10, 10}, {2, Servo, 7000, 1, 7400}}},
        // Hardening: up, a long hold, quench signal.
        {2,
         TypeTime,
         0,
         9,
         {{RiseControlled, 8000, 45, 0, 0}, {Hold, 8000, 0, 0, 90}, {FallFree, 2000, 0, 0, 0}},
         {{0, Segments, 0x0002}, {3, Watching, 8300}}},
        // Annealing, locked at the programs level.
        {5,
         TypeTime,
         2,
         54,
         {{RiseControlled, 5500, 60, 0, 0},
          {Hold, 5500, 0, 0, 120},
          {FallControlled, 3000, 240, 0, 0},
          {FallFree, 500, 0, 0, 0}},
         {{0, Segments, 0x0002}, {2, Cooler, 3200}}},
        // Drying a load before its treatment.
        {10,
         TypeTime,
         0,
         3,
         {{RiseFree, 1100, 20, 0, 0}, {Hold, 1100, 0, 0, 180}, {FallFree, 400, 0, 0, 0}},
         {{2, Servo, 1000, 0, 1150}}},
        // A short test ramp that holds until stopped.
        {20, TypeSlope, 0, 1, {{RiseControlled, 3000, 0, 50, 0}, {HoldEndless, 3000, 0, 0, 10}}, {}},
    };
    return programs;
}

Writer StepRecord(const K12XDevice& d, std::uint8_t program, std::uint8_t slot, std::uint8_t type,
                  const StepDef& s) {
    Writer w = d.ReplyOf(StepSize);
    w.u8(StepProgram, program).u8(StepSlot, slot).u8(StepFlags, s.flags).i16(StepGoal, s.goal);
    w.u16(StepHold, s.hold).u8(StepType, type).i16(StepSlope, s.slope).u8(StepEtap, s.etap);
    w.u16(StepRise, s.rise);
    return w;
}

Writer RelayRecord(const K12XDevice& d, std::uint8_t program, const RelayDef& r) {
    Writer w = d.ReplyOf(RelaySize);
    w.u8(RelayProgram, program).u8(RelayIndex, r.relay).u8(RelayFunction, r.code);
    switch (r.code) {
    case Bands:
        w.u16(RelayParams, static_cast<std::uint16_t>(r.first))
            .u8(6, r.second)
            .u8(7, static_cast<std::uint8_t>(r.third));
        break;
    case Servo:
        w.i16(RelayParams, r.first).u8(6, r.second).i16(7, r.third);
        break;
    default:
        w.i16(RelayParams, r.first);
        break;
    }
    return w;
}

void Fill(const K12XDevice& d, ProgramStore& programs, RecordStore& steps, RecordStore& relays,
          std::uint32_t now) {
    for (std::uint8_t n = 0; n < Programs; ++n) {
        programs.Header().Put({n}, d.ReplyOf(HeaderSize).u8(HeaderValidity, ProgramFree).u8(HeaderNumber, n));
        for (std::uint8_t k = 0; k < StepSlots; ++k)
            steps.Put({n, k}, d.ReplyOf(StepSize).u8(StepProgram, n).u8(StepSlot, k));
        for (std::uint8_t r = 0; r < Relays; ++r)
            relays.Put({n, r}, RelayRecord(d, n, RelayDef{r, None, 0}));
    }
    for (const auto& p : Defined()) {
        Writer h = d.ReplyOf(HeaderSize);
        h.u8(HeaderValidity, ProgramValid).u8(HeaderNumber, p.number);
        h.u8(HeaderSteps, static_cast<std::uint8_t>(p.steps.size()))
            .u8(HeaderLock, p.lock)
            .u8(HeaderType, p.type);
        h.u16(HeaderRuns, p.runs).u32(HeaderModified, now - (30u + p.number) * 86400u);
        h.u32(HeaderLastRun, p.runs ? now - (p.number + 1u) * 86400u : 0u);
        programs.Header().Put({p.number}, std::move(h));
        const std::uint8_t type = p.type == TypeSlope ? StepSlopeType : StepTime;
        for (std::size_t k = 0; k < p.steps.size(); ++k)
            steps.Put({p.number, static_cast<std::uint8_t>(k)},
                      StepRecord(d, p.number, static_cast<std::uint8_t>(k), type, p.steps[k]));
        // The finish slot: back to the resting value.
        steps.Put({p.number, FinishSlot},
                  StepRecord(d, p.number, FinishSlot, StepFinish, StepDef{FallFree, 200, 0, 0, 0, 0}));
        for (const auto& r : p.relays)
            relays.Put({p.number, r.relay}, RelayRecord(d, p.number, r));
    }
    // A slot whose contents the device no longer trusts.
    programs.Header().At(std::uint8_t{42})[HeaderValidity] = ProgramCorrupted;
    programs.Header().At(std::uint8_t{42})[HeaderSteps] = 0xFF;
}

} // namespace

void InstallK12XProgramArea(K12XDevice& device) {
    K12XDevice* d = &device;
    auto& programs = device.Add<ProgramStore>(Programs, HeaderSize,
                                              ProgramLayout{.numberAt = HeaderNumber,
                                                            .lockAt = HeaderLock,
                                                            .modifiedAt = HeaderModified,
                                                            .requestAt = 0,
                                                            .lockWritten = true});
    auto& steps = programs.AddPart(StepSize, StepProgram, 0).Axis(StepSlots, StepSlot, 1);
    auto& relays = programs.AddPart(RelaySize, RelayProgram, 0).Axis(Relays, RelayIndex, 1);
    Fill(device, programs, steps, relays, device.DeviceTime());

    auto& header = programs.Header();
    header.IndexRequired().Valid([](const Reader& v) {
        const std::uint8_t validity = v[HeaderValidity];
        return (validity == ProgramValid || validity == ProgramFree || validity == ProgramCorrupted) &&
               v[HeaderSteps] <= StepsMax && v[HeaderLock] <= HighestLevel && v[HeaderType] < TypeCount;
    });
    header.Install(0x80);
    // The lock travels in the header: raising or lowering it needs the
    // higher of the two levels (the store itself asks for the old one).
    device.Command(0x81, [d, &programs](const Request& q) -> Reply {
        const auto& p = q.payload;
        if (p.size() >= HeaderSize && p[HeaderNumber] < Programs && p[HeaderLock] <= HighestLevel)
            if (const auto denied = d->Require(std::max(programs.Lock(p[HeaderNumber]), p[HeaderLock])))
                return K12XDevice::StatusReply(denied);
        return programs.Header().Write(q);
    });

    steps.IndexRequired()
        .Valid([](const Reader& v) {
            return v[StepFlags] <= PrintAndRecord && v[StepType] < StepTypeCount && v[StepEtap] < EtapCount;
        })
        .Install(0x84, 0x85);
    relays.IndexRequired()
        .Valid([](const Reader& v) { return v[RelayFunction] < CodeCount; })
        .Install(0x86, 0x87);

    // The settings of all programs: 1 shut-down time, 2 exit etap, 3 recording
    // interval, 4 repeat, 5 time units, 6 type of new programs, 7 record
    // selection, 10 signal setting, 11 finish step in use.
    auto& global = device.Add<SettingsBlock>(16);
    global.Put({}, device.ReplyOf(16)
                       .u8(1, 30)
                       .u8(2, FallFree)
                       .u8(3, 60)
                       .u8(4, 0)
                       .u8(5, 0)
                       .u8(6, TypeTime)
                       .u8(7, 1)
                       .u8(10, 1)
                       .u8(11, 1));
    global.Level(LevelPrograms)
        .Takes(1, 8)
        .Takes(10, 12)
        .Valid([](const Reader& v) {
            return v[1] <= 251 && v[2] < ExitEtapCount && v[3] >= 1 && v[3] <= 250 && v[4] <= 1 &&
                   v[5] <= 1 && v[6] < TypeCount && v[7] <= 1 && v[11] <= 1;
        })
        .Install(0x70, 0x71);
}

} // namespace ctlrsim

// The simulated K40's programs (0x70/0x71, 0x80 to 0x87) and recordings
// (0x90 to 0x92): the state a K40 keeps, the contents it starts with, and the
// answers it gives.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "K40Device.h"
#include "ProgramAreaState.h"

namespace ctlrsim {

namespace {

using S = K40ProgramAreaState;

// Step phases, step types and relay functions as the device numbers them.
enum : std::uint8_t {
    // The order of the values matters. The step check accepts everything up to RiseControlled, and
    // the check of the program-wide settings accepts an exit phase below Hold.
    FallFree = 0,
    FallControlled = 1,
    HoldEndless = 2,
    Hold = 3,
    RiseFree = 4,
    RiseControlled = 5
};
enum : std::uint8_t { WithTime = 0, WithSlope = 1 };
enum : std::uint8_t {
    // ProgramStop has to stay the highest value, because the relay check uses it as the upper
    // limit.
    None = 0,
    Segments = 1,
    Bands = 2,
    Servo = 3,
    Watching = 4,
    Cooler = 5,
    ProgramStop = 6
};
// Serves both as the flags given to the steps stored here and as the highest flags value a step
// write may carry.
constexpr std::uint8_t PrintAndRecord = 3;
constexpr std::uint8_t HighestLevel = 5;

// ---------------------------------------------------------------------------
// The programs the device starts with

struct StepDef {
    // A controlled rise or fall with slope leaves the minutes at 0, since Profile() works out its
    // duration from the distance and the slope.
    std::uint8_t etap;
    std::uint16_t minutes;         // step time
    std::array<std::int16_t, 4> v; // with time: four goals; with slope: slope (degrees per hour), goal
};

// The meaning of the two values depends on the function. For Bands the first is a step mask:
// 0x000A has bits 1 and 3 set, the indexes of both Hold steps in program 0. The second packs two
// deviations, so 0x0F0F stands for 15 and 15.
struct RelayDef {
    std::uint8_t relay;
    std::uint8_t function;
    std::uint16_t first; // step mask, or the first value
    std::int16_t second; // deviation plus/minus (bytes) or the second value
};

// The number is the slot on the device, not the position in the table, so the table may have gaps:
// 0, 1, 2, 5, 10, 20.
struct ProgramDef {
    std::uint8_t number;
    std::uint8_t type;
    std::uint8_t lock;
    std::uint32_t runs;
    std::vector<StepDef> steps;
    std::vector<RelayDef> relays;
};

// Built once, at the first call. The start-up contents and the recorded curves both come from this
// table, so changing a step here changes the recordings of that program too.
const std::vector<ProgramDef>& Programs() {
    static const std::vector<ProgramDef> programs{
        // Bisque firing: slow to 600 with the vent open, soak, on to 950, soak,
        // controlled cooling through the quartz range, then free cooling.
        {0,
         WithSlope,
         0,
         37,
         {{RiseControlled, 0, {100, 600}},
          {Hold, 60, {0, 600}},
          {RiseControlled, 0, {150, 950}},
          {Hold, 20, {0, 950}},
          {FallControlled, 0, {120, 500}},
          {FallFree, 0, {0, 60}}},
         {{0, Segments, 0x0003, 0},
          {1, Bands, 0x000A, 0x0F0F},
          {2, Watching, 1000, 0},
          {3, Cooler, 450, 0},
          {4, ProgramStop, 0x0020, 0}}},
        // Glaze firing, locked for the technologist.
        {1,
         WithSlope,
         3,
         112,
         {{RiseControlled, 0, {150, 1000}},
          {RiseControlled, 0, {60, 1240}},
          {Hold, 15, {0, 1240}},
          {FallControlled, 0, {250, 900}},
          {Hold, 30, {0, 900}},
          {FallFree, 0, {0, 80}}},
         {{0, Segments, 0x0001, 0},
          {1, Bands, 0x0014, 0x0A0A},
          {2, Watching, 1280, 0},
          {5, Servo, 1150, 1200}}},
        // Hardening in a three-zone furnace: goals per zone, the fourth input
        // watches the load.
        {2,
         WithTime,
         0,
         9,
         {{RiseControlled, 45, {850, 850, 840, 830}},
          {Hold, 90, {850, 850, 840, 830}},
          {FallFree, 30, {200, 200, 200, 200}}},
         {{0, Segments, 0x0007, 0}, {1, Bands, 0x0002, 0x0505}, {6, Watching, 900, 0}}},
        // Annealing, locked at the programs level.
        {5,
         WithTime,
         2,
         54,
         {{RiseControlled, 60, {550, 550, 0, 0}},
          {Hold, 120, {550, 550, 0, 0}},
          {FallControlled, 240, {300, 300, 0, 0}},
          {FallFree, 60, {50, 50, 0, 0}}},
         {{0, Segments, 0x0002, 0}, {3, Cooler, 320, 0}}},
        // Drying before a firing.
        {10,
         WithTime,
         0,
         3,
         {{RiseFree, 20, {110, 0, 105, 0}}, {Hold, 180, {110, 0, 105, 0}}, {FallFree, 30, {40, 0, 40, 0}}},
         {{2, Servo, 100, 115}}},
        // A short test ramp with print on every step.
        {20, WithSlope, 0, 1, {{RiseControlled, 0, {300, 200}}, {HoldEndless, 10, {0, 200}}}, {}},
    };
    return programs;
}

// Stores one step under the key of program and slot, replacing what was there. This is how the
// real programs are laid over the blank steps that FillK40ProgramArea writes first.
void PutStep(S& s, std::uint8_t program, std::uint8_t slot, std::uint8_t type, const StepDef& def) {
    Writer w = s.device.ReplyOf(20);
    w.u8(S::StepType, type)
        .u8(S::StepEtap, def.etap)
        .u8(S::StepFlags, PrintAndRecord)
        .u16(S::StepTime, def.minutes);
    // The same value area has two layouts: four goals with time, or slope and goal with slope. In
    // the second case the last two values of the definition are not written.
    if (type == WithTime)
        for (std::size_t i = 0; i < 4; ++i)
            w.i16(S::StepValues + 2 * i, def.v[i]);
    else
        w.i16(S::StepValues, def.v[0]).i16(S::StepValues + 2, def.v[1]);
    s.steps.Put({program, slot}, std::move(w));
}

// The eight relays of a program share one block, so this builds a single relay's record and copies
// it over its own slice, leaving the other seven as they are. The relay number must be 0..7, as
// the copy does not check it.
void PutRelay(S& s, std::uint8_t program, const RelayDef& def) {
    const std::size_t o = S::FirstRelay + S::RelaySize * def.relay;
    Writer w = s.device.ReplyOf(S::RelaySize);
    w.u8(0, def.function).u8(1, def.relay);
    switch (def.function) {
    case Bands:
        // The packed deviations are written as two separate bytes, high one first: 0x0A0A puts 10
        // at byte 6 and 10 at byte 7.
        w.u16(4, def.first)
            .u8(6, static_cast<std::uint8_t>(def.second >> 8))
            .u8(7, static_cast<std::uint8_t>(def.second));
        break;
    case Servo:
        w.u16(4, def.first).i16(6, def.second);
        break;
    // The remaining functions carry one value or mask; the second value of the definition is
    // dropped.
    default:
        w.u16(4, def.first);
        break;
    }
    std::copy_n(w.view().begin(), S::RelaySize,
                s.relays.At(program).begin() + static_cast<std::ptrdiff_t>(o));
}

// ---------------------------------------------------------------------------
// Recorded runs: what the furnace did while a program ran

// The set point of each channel over time, piece by piece.
struct Piece {
    // Times are seconds from the start of the run. Within a piece the set point moves in a
    // straight line from one goal to the next.
    double t0, t1;
    std::array<double, 4> from, to;
    std::size_t step;
};

// Chains the steps so that a piece begins at the time and temperatures where the one before it
// ended, starting from 20 degrees. For program 0 the pieces last 20880, 3600, 8400, 1200, 13500
// and 10560 s, 58140 s in all. A program without steps gives an empty list, which Record() cannot
// use.
std::vector<Piece> Profile(const ProgramDef& p) {
    std::vector<Piece> pieces;
    std::array<double, 4> sp{20, 20, 20, 20};
    double t = 0;
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        const auto& st = p.steps[k];
        std::array<double, 4> goal{};
        double seconds = st.minutes * 60.0;
        if (p.type == WithSlope) {
            goal.fill(st.v[1]);
            // With slope all four channels share one goal and the same start, so channel 0 speaks
            // for the others.
            const double distance = std::abs(goal[0] - sp[0]);
            // Rising from 20 to 600 at 100 degrees per hour takes 580 / 100 * 3600 = 20880 s; the
            // lower bound of 1 keeps a slope of 0 from dividing by zero. Free phases assume fixed
            // rates of 300 up and 150 down. The holds use their minutes, or one hour if these are
            // 0.
            if (st.etap == RiseControlled || st.etap == FallControlled)
                seconds = distance / std::max<double>(st.v[0], 1) * 3600;
            else if (st.etap == RiseFree)
                seconds = distance / 300.0 * 3600;
            else if (st.etap == FallFree)
                seconds = distance / 150.0 * 3600;
            else if (seconds == 0)
                seconds = 3600;
        } else {
            // A goal of 0 marks a channel as unused and leaves it at 20. In program 10, with goals
            // 110, 0, 105, 0, channels 1 and 3 stay there throughout.
            for (std::size_t c = 0; c < 4; ++c)
                goal[c] = st.v[c] != 0 ? st.v[c] : 20;
        }
        pieces.push_back({t, t + seconds, sp, goal, k});
        t += seconds;
        sp = goal;
    }
    return pieces;
}

// The interval must not be 0, since Record() divides by it. Bit c of the mask selects channel c,
// so 0x0B records channels 0, 1 and 3.
struct RunDef {
    std::uint8_t entry;
    std::uint8_t program;
    std::uint8_t validity;
    std::uint8_t lock;
    std::uint8_t mask;
    std::uint8_t interval; // seconds between records
    std::uint16_t start;   // byte address of the first record
    double fraction;       // how much of the program the run covers
    std::uint32_t daysAgo;
};

// A small deterministic noise source, so that every simulated K40 records the
// same curves.
struct Noise {
    // A linear congruential generator that relies on unsigned wrap-around. Next() uses the upper
    // 24 bits, as the low bits of such a generator repeat quickly, and returns a value from -0.5
    // up to but not including 0.5.
    std::uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
    }
};

// Simulates one run and stores it in two places: the measured values in the recording memory and a
// 128-byte directory entry describing them. The run must name a program from Programs(), because
// the search result is used directly.
void Record(S& s, const RunDef& run, std::uint32_t deviceTime) {
    const auto& programs = Programs();
    const auto it = std::find_if(programs.begin(), programs.end(),
                                 [&](const auto& p) { return p.number == run.program; });
    const auto pieces = Profile(*it);
    const double total = pieces.back().t1 * run.fraction;

    std::vector<std::size_t> channels;
    for (std::size_t c = 0; c < 4; ++c)
        if ((static_cast<unsigned>(run.mask) >> c) & 1u) channels.push_back(c);
    const std::array<double, 4> offset{0, -4, -7, -2};
    const std::array<double, 4> lag{240, 300, 420, 900}; // seconds: zones, then the load

    // The added one is the record at time 0. Run 0 gives 58140 / 120 = 484 whole intervals, so 485
    // records; with two channels of two bytes each that is 1940 bytes.
    const auto records = static_cast<std::uint32_t>(total / run.interval) + 1;
    // A run still recording started as long ago as it has been running.
    const std::uint32_t startTime =
        deviceTime - run.daysAgo * 86400u -
        (run.validity == S::EntryRunning ? static_cast<std::uint32_t>(total) : 0u);
    std::array<double, 4> measured{20, 20, 20, 20};
    // The entry number is part of the seed, so runs 0 and 4, both of program 0, get different
    // noise.
    Noise noise{run.program * 7919u + run.entry};
    std::vector<std::uint32_t> stepFirst(S::StepSlots, 0), stepTime(S::StepSlots, 0);
    // A separate flag is needed because 0 is also a possible address in the store and cannot mean
    // "not reached".
    std::vector<bool> stepSeen(S::StepSlots, false);
    std::size_t activeStep = 0;
    // Counts on past 0xFFFF instead of wrapping. Run 2 writes 121 records of 2 bytes from 0xFFA0
    // and ends at 0x10092, which is 0x0092 in the store; the step addresses are masked to 16 bits
    // for the same reason.
    std::uint32_t address = run.start;
    for (std::uint32_t r = 0; r < records; ++r) {
        const double t = r * static_cast<double>(run.interval);
        auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return t < p.t1; });
        // A record that falls exactly on the end of the program lies in no piece, so the last one
        // is used. Run 2 gets there with its final record at 120 * 240 = 28800 s.
        if (piece == pieces.end()) --piece;
        activeStep = piece->step;
        if (!stepSeen[activeStep]) {
            stepSeen[activeStep] = true;
            stepFirst[activeStep] = address & 0xFFFFu;
            stepTime[activeStep] = startTime + static_cast<std::uint32_t>(t);
        }
        // The progress through the piece, 0 to 1. A piece without duration counts as complete,
        // which avoids dividing by zero.
        const double a =
            piece->t1 > piece->t0 ? std::clamp((t - piece->t0) / (piece->t1 - piece->t0), 0.0, 1.0) : 1.0;
        for (const auto c : channels) {
            const double sp = piece->from[c] + (piece->to[c] - piece->from[c]) * a + offset[c];
            // First-order lag: the furnace closes a fixed share of the gap to the set point per
            // interval. With 120 s and a lag of 240 s that is 1 - exp(-0.5), about 39 percent. The
            // exponential keeps the curve stable for long intervals too.
            measured[c] += (sp - measured[c]) * (1 - std::exp(-run.interval / lag[c]));
            // The noise, at most 0.75 degrees either way, goes into the stored value but not into
            // the measured state, so it does not build up.
            const auto value = static_cast<std::int16_t>(std::lround(measured[c] + 1.5 * noise.Next()));
            // Most significant byte first. The value goes through an unsigned type before the
            // shift, so negative temperatures keep their two's complement bytes.
            s.recordings[address] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
            s.recordings[address + 1] = static_cast<std::uint8_t>(value);
            address += 2;
        }
    }

    Writer w = s.device.ReplyOf(128);
    w.u8(S::EntryIndex, run.entry).u8(S::EntryValidity, run.validity).u8(S::EntryLock, run.lock);
    // Byte 4 is the size of one record in bytes: 6 for run 1 with its three channels.
    w.u8(4, static_cast<std::uint8_t>(2 * channels.size())).u8(5, run.interval).u8(6, run.program);
    w.u8(7, static_cast<std::uint8_t>(activeStep)).u8(8, run.mask);
    w.u16(12, run.start).u16(14, static_cast<std::uint16_t>(records));
    const std::uint32_t changed = startTime - 3 * 86400u;
    w.u32(16, changed).u32(20, startTime);
    // A run still recording has no end yet and reports 0.
    w.u32(24, run.validity == S::EntryRunning ? 0u : startTime + static_cast<std::uint32_t>(total));
    // Each step slot takes six bytes from byte 28: the address of its first record, then its time.
    // Steps not reached keep zeros in both. The table must end before byte 124, where the start
    // time follows, which leaves room for 16 slots.
    for (std::size_t i = 0; i < S::StepSlots; ++i)
        w.u16(28 + 6 * i, static_cast<std::uint16_t>(stepFirst[i])).u32(30 + 6 * i, stepTime[i]);
    w.u32(124, startTime);
    s.recordings.Directory().Put({run.entry}, std::move(w));
}

} // namespace

// Puts the whole area into its starting state. It first blanks all program slots, then lays the
// sample programs over them, and treats the recordings the same way. The order matters, because
// the blanking would wipe out anything stored earlier.
void FillK40ProgramArea(K40ProgramAreaState& s, std::uint32_t deviceTime) {
    for (std::uint8_t n = 0; n < S::Programs; ++n) {
        auto& header = s.programs.Header().At(n);
        std::fill(header.begin(), header.end(), std::uint8_t{0});
        header[S::HeaderValidity] = S::ProgramFree;
        header[S::HeaderNumber] = n;
        // Blank steps are stored for all slots, so steps beyond the length of a sample program
        // read as empty ones.
        for (std::uint8_t k = 0; k < S::StepSlots; ++k)
            PutStep(s, n, k, WithTime, StepDef{RiseFree, 0, {0, 0, 0, 0}});
        auto& relays = s.relays.At(n);
        std::fill(relays.begin(), relays.end(), std::uint8_t{0});
        for (std::uint8_t r = 0; r < 8; ++r)
            PutRelay(s, n, RelayDef{r, None, 0, 0});
    }
    for (const auto& def : Programs()) {
        Writer h = s.device.ReplyOf(32);
        h.u8(S::HeaderValidity, S::ProgramValid).u8(S::HeaderLock, def.lock).u8(S::HeaderType, def.type);
        h.u8(S::HeaderSteps, static_cast<std::uint8_t>(def.steps.size())).u8(S::HeaderNumber, def.number);
        // The times are spread by program number: program 5 was modified 45 days ago and last run
        // 6 days ago. A program with no runs gets 0 as its last run.
        h.u32(S::HeaderRuns, def.runs).u32(S::HeaderModified, deviceTime - (40u + def.number) * 86400u);
        h.u32(S::HeaderLastRun, def.runs ? deviceTime - (def.number + 1u) * 86400u : 0u);
        s.programs.Header().Put({def.number}, std::move(h));
        for (std::size_t k = 0; k < def.steps.size(); ++k)
            PutStep(s, def.number, static_cast<std::uint8_t>(k), def.type, def.steps[k]);
        for (const auto& r : def.relays)
            PutRelay(s, def.number, r);
    }
    // A slot whose contents the device no longer trusts.
    s.programs.Header().At(42)[S::HeaderValidity] = S::ProgramCorrupted;
    // This count is above the 15 steps that the header check accepts, so the contents of this
    // slot, sent back unchanged, do not pass that check.
    s.programs.Header().At(42)[S::HeaderSteps] = 0xFF;

    // The checked bytes lie within the limits set in InstallK40ProgramArea. The time at byte 12 is
    // where TimeAt(12) expects it, and starts out 90 days old.
    s.global.Put({}, s.device.ReplyOf(16)
                         .u8(1, 30)
                         .u8(2, 0)
                         .u8(3, 1)
                         .u8(4, FallFree)
                         .u8(5, 1)
                         .u8(6, 60)
                         .u8(7, 1)
                         .u8(8, 0)
                         .u32(12, deviceTime - 90u * 86400u));

    for (std::uint8_t e = 0; e < S::DirectoryEntries; ++e) {
        auto& entry = s.recordings.Directory().At(e);
        std::fill(entry.begin(), entry.end(), std::uint8_t{0});
    }
    // Has to happen before the runs are recorded, as it would erase their curves.
    std::fill(s.recordings.Memory().begin(), s.recordings.Memory().end(), std::uint8_t{0});
    // Store layout: each run has its own stretch (the longest takes about
    // 2 KiB); the third runs past the top of the store and goes on at 0.
    const RunDef runs[] = {
        {0, 0, S::EntryFinished, 0, 0x03, 120, 0x0100, 1.0, 6},
        {1, 2, S::EntryFinished, 2, 0x0B, 60, 0x1000, 1.0, 4},
        {2, 5, S::EntryFinished, 0, 0x01, 240, 0xFFA0, 1.0,
         3}, // runs past the top of the store, up to 0x0092
        {3, 10, S::EntryRunning, 0, 0x05, 60, 0x2000, 0.55, 0},
        {4, 0, S::EntryDeleted, 0, 0x03, 120, 0x3000, 1.0, 20},
    };
    // The stretches must not overlap, since a later run would overwrite an earlier one. Run 0
    // fills 0x0100 to 0x0893, just above the bytes that run 2 leaves at the bottom of the store.
    // The deleted run 4 is written in full as well; its entry merely carries another validity.
    for (const auto& run : runs)
        Record(s, run, deviceTime);
}

// ---------------------------------------------------------------------------
// Answers

K40ProgramAreaState::K40ProgramAreaState(ModelDevice& d)
    : device(d),
      programs(d.Add<ProgramStore>(
          static_cast<std::uint8_t>(Programs), 32,
          ProgramLayout{
              .numberAt = HeaderNumber, .lockAt = HeaderLock, .modifiedAt = HeaderModified, .requestAt = 0})),
      steps(programs.AddPart(20, StepProgram).Axis(static_cast<std::uint8_t>(StepSlots), StepNumber, 1)),
      relays(programs.AddPart(80, RelaysProgram)), global(d.Add<SettingsBlock>(16)),
      recordings(
          d.Add<RecordingStore>(static_cast<std::uint8_t>(DirectoryEntries), 128, EntryIndex, StoreBytes)) {}

void InstallK40ProgramArea(K40Device& device) {
    // The state is shared with the command handlers below, whose captured pointers keep it alive
    // after this function returns.
    auto s = std::make_shared<S>(device);
    FillK40ProgramArea(*s, device.DeviceTime());
    K40Device* d = &device;

    // Program-wide settings: shut-down time, selections, an exit phase below
    // the third, a recording interval of 1..250 s.
    s->global.TimeAt(12).Valid([](const Reader& p) {
        return p[1] <= 251 && p[2] <= 1 && p[3] <= 1 && p[4] < 3 && p[6] >= 1 && p[6] <= 250;
    });
    s->global.Install(0x70, 0x71);

    // Programs: a write wants the level of the program's lock, which only
    // 0x83 changes.
    s->programs.Header().IndexRequired().Valid([](const Reader& p) {
        // A write may set a slot to valid, free or corrupted; other validity values are refused,
        // as are unknown program types.
        const std::uint8_t validity = p[S::HeaderValidity];
        return (validity == S::ProgramValid || validity == S::ProgramFree ||
                validity == S::ProgramCorrupted) &&
               p[S::HeaderType] <= WithSlope && p[S::HeaderSteps] <= 15;
    });
    s->programs.Header().Install(0x80, 0x81);
    device.Command(0x83, [d, s](const Request& q) -> Reply {
        const auto& p = q.payload;
        if (p.size() < 2) return K40Device::StatusReply(status::IncorrectOperation);
        if (p[0] >= S::Programs) return K40Device::StatusReply(status::IndexOutOfRange);
        if (p[1] > HighestLevel) return K40Device::StatusReply(status::IncorrectOperation);
        // The caller needs the higher of the present and the new lock. Clearing lock 3 of program
        // 1 asks for level 3, and raising program 0 from 0 to 4 asks for 4, so a caller can
        // neither undo a lock above their level nor set one.
        if (d->Require(std::max(s->programs.Lock(p[0]), p[1])) != status::Ok)
            return K40Device::StatusReply(status::AccessDenied);
        s->programs.SetLock(p[0], p[1]);
        return K40Device::StatusReply(status::Ok);
    });
    s->steps.IndexRequired().Valid([](const Reader& p) {
        return p[S::StepEtap] <= RiseControlled && p[S::StepFlags] <= PrintAndRecord;
    });
    s->steps.Install(0x84, 0x85);
    s->relays.IndexRequired().Valid([](const Reader& p) {
        // The block is checked as a whole: one relay with an unknown function refuses the write
        // for all eight. Byte 0 of a relay's record is its function, as PutRelay() writes it.
        for (std::size_t r = 0; r < 8; ++r)
            if (p[S::FirstRelay + S::RelaySize * r] > ProgramStop) return false;
        return true;
    });
    s->relays.Install(0x86, 0x87);

    // Recording directory and store.
    s->recordings.Directory().IndexRequired().Install(0x90);
    device.Command(0x91, [d, s](const Request& q) -> Reply {
        const auto& p = q.payload;
        // The request is the entry, the action and a lock level. Deleting needs the third byte to
        // be present too, although its value is not used.
        if (p.size() < 3) return K40Device::StatusReply(status::IncorrectOperation);
        if (p[0] >= S::DirectoryEntries) return K40Device::StatusReply(status::IndexOutOfRange);
        auto& entry = s->recordings.Directory().At(p[0]);
        switch (p[1]) {
        case 0x33: // delete
            if (d->Require(entry[S::EntryLock]) != status::Ok)
                return K40Device::StatusReply(status::AccessDenied);
            // Comes after the access check, so a caller below the entry's lock is told
            // AccessDenied even when the run is still recording.
            if (entry[S::EntryValidity] == S::EntryRunning) return K40Device::StatusReply(status::LockedItem);
            // Deleting just marks the entry; its curve stays in the store and 0x92 can still read
            // it.
            entry[S::EntryValidity] = S::EntryDeleted;
            return K40Device::StatusReply(status::Ok);
        case 0x77: // lock
            if (p[2] > HighestLevel) return K40Device::StatusReply(status::IncorrectOperation);
            // The same rule as for program locks in 0x83: the higher of the old and the new lock
            // decides.
            if (d->Require(std::max(entry[S::EntryLock], p[2])) != status::Ok)
                return K40Device::StatusReply(status::AccessDenied);
            entry[S::EntryLock] = p[2];
            return K40Device::StatusReply(status::Ok);
        default:
            return K40Device::StatusReply(status::IncorrectOperation);
        }
    });
    device.Command(0x92, [s](const Request& q) -> Reply {
        if (q.payload.size() < 2) return K40Device::StatusReply(status::IncorrectOperation);
        // The address most significant byte first; the store wraps at its top.
        const auto address = static_cast<std::uint32_t>(q.payload[0] << 8 | q.payload[1]);
        // Four leading bytes and 128 bytes of the store. A read at 0xFFC0 takes 64 bytes up to the
        // top and 64 more from address 0.
        std::vector<std::uint8_t> reply(132, 0);
        reply[2] = 64;
        reply[3] = status::Ok;
        const auto values = s->recordings.Read(address, 128);
        std::copy(values.begin(), values.end(), reply.begin() + 4);
        return reply;
    });
}

} // namespace ctlrsim

/*
 * Simulates a furnace controller that runs stored heating programs, with the furnace itself
 * reduced to arithmetic. The constructor fills the program store and settings blocks with
 * defaults, then install ties command codes to them. No temperature is kept between requests:
 * RunAt works out the set point from the program bytes and the elapsed seconds, and MeasuredFor
 * asks RunAt for an earlier moment to get the measured value. The state of the run comes from the
 * base class through Process(), while Handle adds a count of accepted starts. A change to the
 * program layout or to RunAt therefore shows in both computed replies, runningState and variables.
 */
#include "K12Device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace ctlrsim {

namespace {

// Command codes of the K12's own set.
enum : std::uint8_t {
    ControlGroupGet = 0x20,
    ControlGroupSet = 0x21,
    ControlVariables = 0x22,
    SensorTable = 0x30,
    InputGet = 0x32,
    InputSet = 0x33,
    Calibration = 0x34,
    OutputGet = 0x40,
    OutputSet = 0x41,
    GlobalGet = 0x70,
    GlobalSet = 0x71,
    RunningState = 0x76,
    ProgramGet = 0x88,
    ProgramSet = 0x89,
};

// Not installed here: the base class answers it, and Handle looks at the outcome to count passes.
constexpr std::uint8_t ProcessSet = 0x11;

// Program record: header, status, segments of 7 bytes from 6, ending from 34.
constexpr std::size_t ValidityAt = 0, TypeAt = 2, StepsAt = 3, NumberAt = 4, StatusAt = 5;
constexpr std::size_t FirstSegment = 6, SegmentSize = 7, EndingAt = 34;
constexpr std::uint8_t ProgramFree = 0x3D, ProgramCorrupted = 0x33, ProgramValid = 0xAE;
constexpr std::uint8_t ProgramTypes = 4;

// Running states.
constexpr std::uint8_t StateFinish = 9, StateDone = 255;

constexpr std::int16_t IdleValue = 200; // 20.0, the furnace cold
// Reported unchanged in the ControlVariables reply, whether or not a program runs.
constexpr std::int16_t ColdJunction = 250;
constexpr std::uint8_t ControlTypes = 7;
constexpr std::uint8_t ShutDownMax = 250;

// A row's position in SensorList is the input type the host selects, so reordering rows changes
// the meaning of stored settings. Limits are in tenths: 8500 is 850.0.
struct Sensor {
    std::string_view name;
    std::uint8_t conversion;
    std::int16_t min, max;
    std::array<std::uint8_t, 8>
        table; // type, table, unipolar, gain, calibration, multiplier, conversion, point
};

const Sensor SensorList[] = {
    {"Pt100", 4, -2000, 8500, {1, 0, 0, 2, 0, 1, 0, 1}},
    {"Pt1000", 4, -2000, 8500, {1, 1, 0, 1, 0, 10, 0, 1}},
    {"K", 4, -2000, 13720, {2, 2, 0, 3, 1, 1, 1, 1}},
    {"J", 4, -2100, 12000, {2, 3, 0, 3, 1, 1, 2, 1}},
    {"S", 4, -500, 17680, {2, 4, 0, 4, 1, 1, 3, 1}},
    {"0-10V", 1, 0, 1000, {3, 0, 1, 0, 2, 1, 0, 1}},
};
// Bounds the input type that InputSet accepts and sizes Calibrations. A sensor added without a
// calibration row would still compile and get zeros for offset and reference.
constexpr std::size_t Sensors = std::size(SensorList);

// Calibration per input type: offset, reference.
constexpr std::array<std::array<float, 2>, Sensors> Calibrations{
    {{0.0f, 1.0f}, {0.5f, 0.998f}, {-1.25f, 1.002f}, {0.75f, 1.0f}, {0.0f, 0.9995f}, {0.01f, 1.0f}}};

// Floats travel as their raw 32-bit pattern, so that u32 can write them in the device's byte
// order; 1.0f becomes 0x3F800000.
std::uint32_t FloatBits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The whole program is the store's header record: the number at 4, no lock
// level the line checks (the lock byte travels with the program).
ProgramLayout ProgramsLayout() {
    ProgramLayout layout;
    layout.numberAt = NumberAt;
    return layout;
}

// A program of type opt1 (four segments, maximal time, end value and flap values).
void Segment(Writer& w, std::size_t i, std::uint16_t rise, std::uint16_t hold, std::int16_t value) {
    // Segment 1 starts at 6 + 1 * 7 = 13: rise at 13, hold at 15, value at 17. The seventh byte,
    // at 19, is not written.
    const std::size_t at = FirstSegment + i * SegmentSize;
    w.u16(at, rise).u16(at + 2, hold).i16(at + 4, value);
}

} // namespace

K12Device::K12Device(DeviceSetup setup)
    : ModelDevice(std::move(setup)),
      programs_(Add<ProgramStore>(static_cast<std::uint8_t>(Programs), ProgramSize, ProgramsLayout())),
      global_(Add<SettingsBlock>(7)), input_(Add<SettingsBlock>(15)), output_(Add<SettingsBlock>(1)),
      group_(Add<SettingsBlock>(8)) {
    // Every slot gets a free record carrying its own number before the two delivered programs
    // replace slots 0 and 1, so a read of an unused program still finds a record.
    for (std::size_t n = 0; n < Programs; ++n) {
        Writer w(ProgramSize, Order());
        w.u8(ValidityAt, ProgramFree).u8(NumberAt, static_cast<std::uint8_t>(n));
        programs_.Header().Put({static_cast<std::uint8_t>(n)}, std::move(w));
    }
    // Two programs at delivery: a firing curve and a short test run.
    {
        Writer w(ProgramSize, Order());
        // All four segments run, 480 seconds in total: 90, 180, 150 and 60.
        w.u8(ValidityAt, ProgramValid).u8(TypeAt, 0).u8(StepsAt, 4).u8(NumberAt, 0);
        Segment(w, 0, 60, 30, 6000);
        Segment(w, 1, 120, 60, 9500);
        Segment(w, 2, 30, 120, 10500);
        Segment(w, 3, 60, 0, 4000);
        w.u16(EndingAt, 900).i16(EndingAt + 2, 3000).i16(EndingAt + 4, 8000).i16(EndingAt + 6, 5000);
        programs_.Header().Put({0}, std::move(w));
    }
    {
        Writer w(ProgramSize, Order());
        // Two steps of 20 and 15 seconds, so this run finishes after 35 seconds.
        w.u8(ValidityAt, ProgramValid).u8(TypeAt, 2).u8(StepsAt, 2).u8(NumberAt, 1);
        Segment(w, 0, 10, 10, 400);
        Segment(w, 1, 10, 5, 300);
        w.i16(EndingAt, 15).i16(EndingAt + 2, -15);
        programs_.Header().Put({1}, std::move(w));
    }
    {
        Writer w(7, Order());
        w.u8(5, 30);
        global_.Put({}, std::move(w));
    }
    {
        Writer w(15, Order());
        // Type 2 is the K sensor, and 13720 is that sensor's upper limit in SensorList.
        w.u8(2, 2).i16(5, 13720);
        input_.Put({}, std::move(w));
    }
    {
        Writer w(8, Order());
        // Byte 0 is the lag in seconds that MeasuredFor applies, byte 2 the proportional band and
        // 6 the power limit, all used by variables.
        w.u8(0, 10).u8(1, 20).u8(2, 40).u8(3, 5).u8(4, 60).u8(5, 5).i16(6, 1000);
        group_.Put({}, std::move(w));
    }
    install();
}

void K12Device::install() {
    // A whole program in one record, its status at 5. Not while it runs.
    auto& header = programs_.Header();
    header.StatusAt(StatusAt).Valid([this](const Reader& p) {
        // The number checked against the run is the one inside the record. Other programs may be
        // written during a run, but changing the running one would shift the set point under it,
        // since RunAt reads the stored bytes afresh each time.
        const std::uint8_t validity = p.u8(ValidityAt);
        const ProcessSnapshot s = Process();
        return (validity == ProgramFree || validity == ProgramValid || validity == ProgramCorrupted) &&
               p.u8(TypeAt) < ProgramTypes && !(s.running && s.number == p.u8(NumberAt));
    });
    header.Install(ProgramGet, ProgramSet);
    // A corrupted program says so in its status.
    Command(ProgramGet, [this, &header](const Request& r) {
        // The status is patched into the reply. The size is checked first because a shorter reply
        // has no byte at StatusAt.
        Reply reply = header.Read(r);
        if (reply && reply->size() == ProgramSize && (*reply)[ValidityAt] == ProgramCorrupted)
            (*reply)[StatusAt] = status::RecordCorrupted;
        return reply;
    });

    // Program-wide settings: the type, the time of shut-down, repeat as 1 or 0.
    global_.StatusAt(std::nullopt).Takes(0, 1).Takes(5, 7).Valid([](const Reader& p) {
        return p.u8(0) < ProgramTypes && p.u8(5) <= ShutDownMax;
    });
    // Any non-zero repeat value is stored as 1, so a host that writes 7 reads back 1.
    global_.AfterWrite([](Bytes& b, const Reader&, const Index&) { b[6] = b[6] != 0 ? 1 : 0; });
    global_.Install(GlobalGet, GlobalSet);

    // The analog input: its type names a sensor of the table.
    input_.StatusAt(std::nullopt).Takes(2, 3).Takes(5, 7).Takes(11, 15).Valid([](const Reader& p) {
        return p.u8(2) < Sensors;
    });
    input_.Install(InputGet, InputSet);
    List(21, SensorList, [](Writer& w, const Sensor& s) {
        // The last field ends the 21-byte record exactly: 8 table bytes from 13. Names have 6
        // bytes, which "Pt1000" fills completely.
        w.u8(1, 0).text(2, 6, s.name).u8(8, s.conversion).i16(9, s.min).i16(11, s.max).bytes(13, s.table);
    }).Install(SensorTable);
    Command(Calibration, [this](const Request& r) { return calibration(r); });

    output_.StatusAt(std::nullopt)
        .Valid([](const Reader& p) { return p.u8(0) <= 1; })
        .Install(OutputGet, OutputSet);

    // The control constants: a time constant and a proportional band above 0, a known control type.
    group_.StatusAt(std::nullopt).Valid([](const Reader& p) {
        return p.u8(5) < ControlTypes && p.u8(0) != 0 && p.u8(2) != 0;
    });
    group_.Install(ControlGroupGet, ControlGroupSet);
    Command(ControlVariables, [this](const Request& r) { return variables(r); });
    Command(RunningState, [this](const Request& r) { return runningState(r); });
}

// Every accepted start of a program counts as a pass.
Reply K12Device::Handle(const Request& request) {
    // The base class must act first, as only its single Ok byte shows that the start was accepted.
    // A refused start or a missing reply leaves the count alone.
    Reply reply = ModelDevice::Handle(request);
    if (request.kind == FrameKind::Main && request.command == ProcessSet && !request.payload.empty() &&
        request.payload[0] == interop::process_run && reply && reply->size() == 1 &&
        (*reply)[0] == status::Ok)
        ++passes_;
    return reply;
}

K12Device::ProgramBytes K12Device::StoredProgram(std::size_t number) {
    // The record is copied while the lock is held, so the caller gets bytes of its own that later
    // writes do not touch.
    auto lock = Lock();
    ProgramBytes bytes{};
    const Bytes& stored = programs_.Header().At(static_cast<std::uint8_t>(number));
    std::copy(stored.begin(), stored.end(), bytes.begin());
    return bytes;
}

// ---- the run ----

K12Device::Run K12Device::RunAt(std::uint32_t t) {
    Run run;
    const ProcessSnapshot s = Process();
    if (!s.running) return run;
    run.active = true;
    run.number = s.number;
    run.total = t;
    // The number is capped at the last program to keep the store lookup in range.
    const Reader in(
        programs_.Header().At(static_cast<std::uint8_t>(std::min<std::size_t>(s.number, Programs - 1))),
        Order());
    // The first ramp starts from the cold furnace value, each later one from the previous
    // segment's target.
    std::int16_t from = IdleValue;
    std::uint32_t left = t;
    // The segments in use; the others do not run.
    const std::uint8_t used = static_cast<std::uint8_t>(std::min<std::size_t>(in.u8(StepsAt), Segments));
    for (std::uint8_t i = 0; i < used; ++i) {
        const std::size_t at = FirstSegment + i * SegmentSize;
        const std::uint16_t rise = in.u16(at), hold = in.u16(at + 2);
        const std::int16_t value = in.i16(at + 4);
        run.segment = i;
        run.startValue = from;
        run.targetValue = value;
        run.riseTime = rise;
        // Change per second, negative when cooling. A rise of 0 would divide by zero; it gets
        // slope 0 and the set point jumps straight to the target.
        run.descent = rise == 0 ? 0.0f : static_cast<float>(value - from) / static_cast<float>(rise);
        if (left < rise) {
            run.inSegment = left;
            // With program 1 at t = 25, segment 0 has used 20 seconds, so left is 5. The slope is
            // (300 - 400) / 10 = -10 and the set point 400 - 50 = 350, or 35.0.
            run.setPoint =
                static_cast<std::int16_t>(from + std::lround(run.descent * static_cast<float>(left)));
            return run;
        }
        // left still counts from the start of the segment, rise included, so inSegment does not
        // restart when the hold begins.
        if (left < static_cast<std::uint32_t>(rise) + hold) {
            run.inSegment = left;
            run.holding = true;
            run.setPoint = value;
            return run;
        }
        left -= static_cast<std::uint32_t>(rise) + hold;
        from = value;
    }
    // Past the last segment the final target is held, and the segment fields keep that segment's
    // values. A program with no steps arrives here at once with the idle value.
    run.finished = true;
    run.setPoint = from;
    run.holding = true;
    return run;
}

K12Device::Run K12Device::RunNow() {
    return RunAt(Process().totalSeconds);
}

// The measured value trails the set point by the group's time constant (in seconds).
std::int16_t K12Device::MeasuredFor(const Run& run) {
    if (!run.active) return IdleValue;
    const std::uint32_t lag = group_.At()[0];
    // Until the lag has passed the furnace still reads cold; the test also keeps the unsigned
    // subtraction below from wrapping. With program 0 and a lag of 10, second 30 has set point
    // 3100 but measures 2133, the set point of second 20.
    if (run.total < lag) return IdleValue;
    return RunAt(run.total - lag).setPoint;
}

// 0x76: 24 bytes; the pass counters are least significant byte first whatever the device's order.
Reply K12Device::runningState(const Request&) {
    const Run run = RunNow();
    const std::int16_t measured = MeasuredFor(run);
    Writer w = Out(24);
    std::uint8_t state = StateDone;
    // A running program reports its segment index from 0; the finish and idle codes lie above any
    // such index.
    if (run.active) state = run.finished ? StateFinish : run.segment;
    // Byte 2 tells whether the measured value is within 5.0 of the set point. The 16-bit times
    // stop at 65535 rather than wrap, while byte 3 keeps counting seconds within the minute.
    w.u8(0, state)
        .u8(1, run.holding ? 1 : 0)
        .u8(2, std::abs(measured - run.setPoint) <= 50 ? 1 : 0)
        .u8(3, static_cast<std::uint8_t>(run.total % 60))
        .u16(4, static_cast<std::uint16_t>(std::min<std::uint32_t>(run.inSegment, 0xFFFF)))
        .u16(6, static_cast<std::uint16_t>(std::min<std::uint32_t>(run.total, 0xFFFF)))
        .u32(8, FloatBits(run.descent))
        .i16(12, run.startValue)
        .i16(14, run.targetValue)
        .u16(16, run.riseTime)
        .u8(19, run.number);
    Writer lsbFirst(4, ByteOrder::Little);
    // The second counter is zero while no program runs.
    lsbFirst.u16(0, passes_).u16(2, static_cast<std::uint16_t>(run.active ? passes_ : 0));
    w.bytes(20, lsbFirst.view());
    return w.take();
}

// ---- inputs and outputs ----

// 0x34 [input type]: offset and reference; zeros for a type the table lacks.
Reply K12Device::calibration(const Request& request) {
    // An empty payload becomes 0xFF, which is beyond the table and so takes the same path as an
    // unknown type.
    const std::uint8_t type = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = Out(8);
    if (type < Calibrations.size())
        w.u32(0, FloatBits(Calibrations[type][0])).u32(4, FloatBits(Calibrations[type][1]));
    return w.take();
}

// ---- control ----

// 0x22: 25 bytes computed from the run and the control constants.
Reply K12Device::variables(const Request&) {
    const Run run = RunNow();
    const std::int16_t measured = MeasuredFor(run);
    // The value one second earlier, for the rate of change below. At second 0 there is no earlier
    // moment and total - 1 would wrap, so the change is 0.
    const std::int16_t previous = run.active && run.total > 0 ? MeasuredFor(RunAt(run.total - 1)) : measured;
    const Reader g(group_.At(), Order());
    // Both constants divide below, hence the minimum of 1.
    const std::uint8_t timeConstant = std::max<std::uint8_t>(1, g.u8(0));
    const int proportional = std::max<int>(1, g.u8(2));
    const int deviation = run.active ? run.setPoint - measured : 0;
    // A deviation equal to the band gives full power, 1000. With band 40, a deviation of 100
    // (10.0) gives 100 * 1000 / 400 = 250; 967 gives 2417, cut to 1000.
    const int power = std::clamp(deviation * 1000 / (proportional * 10), -1000, 1000);
    const std::int16_t maxPower = g.i16(6);
    const std::int16_t actionPower =
        static_cast<std::int16_t>(std::clamp(power, -static_cast<int>(maxPower), static_cast<int>(maxPower)));
    Writer w = Out(25);
    // Byte 2 counts down within the time constant: with 10, second 23 gives 7, and second 20 gives
    // 10, never 0.
    w.u8(0, static_cast<std::uint8_t>(run.total % 256))
        .u8(1, timeConstant)
        .u8(2, static_cast<std::uint8_t>(timeConstant - run.total % timeConstant))
        .i16(3, run.active ? actionPower : 0)
        .i16(5, run.active ? run.setPoint : 0)
        .i16(7, ColdJunction)
        .u32(9, FloatBits(static_cast<float>(measured) / 10.0f))
        .u32(13, FloatBits(static_cast<float>(previous) / 10.0f))
        .u32(17, FloatBits(static_cast<float>(measured - previous) / 10.0f))
        .u32(21, FloatBits(static_cast<float>(deviation) * static_cast<float>(run.total) / 100.0f));
    return w.take();
}

// Matches the make function of a ModelEntry, so a registration can name it directly.
std::unique_ptr<Device> MakeK12Device(DeviceSetup setup) {
    return std::make_unique<K12Device>(std::move(setup));
}

} // namespace ctlrsim

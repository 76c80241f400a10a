#include "K12Device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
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

constexpr std::uint8_t ProcessSet = 0x11;

// Program record: header, status, segments of 7 bytes from 6, ending from 34.
constexpr std::size_t ValidityAt = 0, LockAt = 1, TypeAt = 2, StepsAt = 3, NumberAt = 4, StatusAt = 5;
constexpr std::size_t FirstSegment = 6, SegmentSize = 7, EndingAt = 34;
constexpr std::uint8_t ProgramFree = 0x3D, ProgramCorrupted = 0x33, ProgramValid = 0xAE;
constexpr std::uint8_t ProgramTypes = 4;

// Running states.
constexpr std::uint8_t StateFinish = 9, StateDone = 255;

constexpr std::int16_t IdleValue = 200; // 20.0, the furnace cold
constexpr std::int16_t ColdJunction = 250;
constexpr std::uint8_t ControlTypes = 7;
constexpr std::uint8_t ShutDownMax = 250;

struct Sensor {
    std::string_view name;
    std::uint8_t conversion;
    std::int16_t min, max;
    std::array<std::uint8_t, 8>
        table; // type, table, unipolar, gain, calibration, multiplier, conversion, point
};

constexpr std::array<Sensor, 6> SensorList{{
    {"Pt100", 4, -2000, 8500, {1, 0, 0, 2, 0, 1, 0, 1}},
    {"Pt1000", 4, -2000, 8500, {1, 1, 0, 1, 0, 10, 0, 1}},
    {"K", 4, -2000, 13720, {2, 2, 0, 3, 1, 1, 1, 1}},
    {"J", 4, -2100, 12000, {2, 3, 0, 3, 1, 1, 2, 1}},
    {"S", 4, -500, 17680, {2, 4, 0, 4, 1, 1, 3, 1}},
    {"0-10V", 1, 0, 1000, {3, 0, 1, 0, 2, 1, 0, 1}},
}};

// Calibration per input type: offset, reference.
constexpr std::array<std::array<float, 2>, SensorList.size()> Calibrations{
    {{0.0f, 1.0f}, {0.5f, 0.998f}, {-1.25f, 1.002f}, {0.75f, 1.0f}, {0.0f, 0.9995f}, {0.01f, 1.0f}}};

std::uint32_t FloatBits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// A program of type opt1 (four segments, maximal time, end value and flap values).
void Segment(Writer& w, std::size_t i, std::uint16_t rise, std::uint16_t hold, std::int16_t value) {
    const std::size_t at = FirstSegment + i * SegmentSize;
    w.u16(at, rise).u16(at + 2, hold).i16(at + 4, value);
}

} // namespace

K12Device::K12Device(DeviceSetup setup) : CommonDevice(std::move(setup)) {
    for (std::size_t n = 0; n < Programs; ++n) {
        Writer w(ProgramSize, Order());
        w.u8(ValidityAt, ProgramFree).u8(NumberAt, static_cast<std::uint8_t>(n));
        std::copy(w.view().begin(), w.view().end(), programs_[n].begin());
    }
    // Two programs at delivery: a firing curve and a short test run.
    {
        Writer w(ProgramSize, Order());
        w.u8(ValidityAt, ProgramValid).u8(TypeAt, 0).u8(StepsAt, 4).u8(NumberAt, 0);
        Segment(w, 0, 60, 30, 6000);
        Segment(w, 1, 120, 60, 9500);
        Segment(w, 2, 30, 120, 10500);
        Segment(w, 3, 60, 0, 4000);
        w.u16(EndingAt, 900).i16(EndingAt + 2, 3000).i16(EndingAt + 4, 8000).i16(EndingAt + 6, 5000);
        std::copy(w.view().begin(), w.view().end(), programs_[0].begin());
    }
    {
        Writer w(ProgramSize, Order());
        w.u8(ValidityAt, ProgramValid).u8(TypeAt, 2).u8(StepsAt, 2).u8(NumberAt, 1);
        Segment(w, 0, 10, 10, 400);
        Segment(w, 1, 10, 5, 300);
        w.i16(EndingAt, 15).i16(EndingAt + 2, -15);
        std::copy(w.view().begin(), w.view().end(), programs_[1].begin());
    }
    global_ = {0, 0, 0, 0, 0, 30, 0};
    {
        Writer w(input_.size(), Order());
        w.u8(2, 2).i16(5, 13720).i16(11, 0).i16(13, 0);
        std::copy(w.view().begin(), w.view().end(), input_.begin());
    }
    {
        Writer w(group_.size(), Order());
        w.u8(0, 10).u8(1, 20).u8(2, 40).u8(3, 5).u8(4, 60).u8(5, 5).i16(6, 1000);
        std::copy(w.view().begin(), w.view().end(), group_.begin());
    }
    install();
}

void K12Device::install() {
    auto member = [this](Reply (K12Device::*f)(const Request&)) {
        return [this, f](const Request& r) { return (this->*f)(r); };
    };
    On(FrameKind::Main, ControlGroupGet, member(&K12Device::groupGet));
    On(FrameKind::Main, ControlGroupSet, member(&K12Device::groupSet));
    On(FrameKind::Main, ControlVariables, member(&K12Device::variables));
    On(FrameKind::Main, SensorTable, member(&K12Device::sensorTable));
    On(FrameKind::Main, InputGet, member(&K12Device::inputGet));
    On(FrameKind::Main, InputSet, member(&K12Device::inputSet));
    On(FrameKind::Main, Calibration, member(&K12Device::calibration));
    On(FrameKind::Main, OutputGet, member(&K12Device::outputGet));
    On(FrameKind::Main, OutputSet, member(&K12Device::outputSet));
    On(FrameKind::Main, GlobalGet, member(&K12Device::globalGet));
    On(FrameKind::Main, GlobalSet, member(&K12Device::globalSet));
    On(FrameKind::Main, RunningState, member(&K12Device::runningState));
    On(FrameKind::Main, ProgramGet, member(&K12Device::programGet));
    On(FrameKind::Main, ProgramSet, member(&K12Device::programSet));
}

// Every accepted start of a program counts as a pass.
Reply K12Device::Handle(const Request& request) {
    Reply reply = CommonDevice::Handle(request);
    if (request.kind == FrameKind::Main && request.command == ProcessSet && !request.payload.empty() &&
        request.payload[0] == interop::process_run && reply && reply->size() == 1 &&
        (*reply)[0] == status::Ok)
        ++passes_;
    return reply;
}

K12Device::ProgramBytes K12Device::StoredProgram(std::size_t number) {
    auto lock = Lock();
    return programs_.at(number);
}

// ---- programs ----

// 0x88 [number]: the whole record; the status byte says whether it holds.
Reply K12Device::programGet(const Request& request) {
    const std::uint8_t n = request.payload.empty() ? 0xFF : request.payload[0];
    if (n >= Programs) {
        Writer w(ProgramSize, Order());
        w.u8(NumberAt, n).u8(StatusAt, status::IndexOutOfRange);
        return w.take();
    }
    std::vector<std::uint8_t> reply(programs_[n].begin(), programs_[n].end());
    reply[StatusAt] = programs_[n][ValidityAt] == ProgramCorrupted ? status::RecordCorrupted : status::Ok;
    return reply;
}

// 0x89 + the record: stored under the number at offset 4.
Reply K12Device::programSet(const Request& request) {
    if (request.payload.size() != ProgramSize) return Status(status::IncorrectOperation);
    const std::uint8_t n = request.payload[NumberAt];
    if (n >= Programs) return Status(status::IndexOutOfRange);
    const std::uint8_t validity = request.payload[ValidityAt];
    if (validity != ProgramFree && validity != ProgramValid && validity != ProgramCorrupted)
        return Status(status::IncorrectOperation);
    if (request.payload[TypeAt] >= ProgramTypes) return Status(status::IncorrectOperation);
    const ProcessSnapshot s = Process();
    if (s.running && s.number == n) return Status(status::LockedItem); // not while it runs
    std::copy(request.payload.begin(), request.payload.end(), programs_[n].begin());
    programs_[n][StatusAt] = 0;
    return Status(status::Ok);
}

// ---- program-wide settings ----

Reply K12Device::globalGet(const Request&) {
    return std::vector<std::uint8_t>(global_.begin(), global_.end());
}

Reply K12Device::globalSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() != global_.size()) return Status(status::IncorrectOperation);
    if (p[0] >= ProgramTypes || p[5] > ShutDownMax) return Status(status::IncorrectOperation);
    global_ = {p[0], 0, 0, 0, 0, p[5], static_cast<std::uint8_t>(p[6] != 0 ? 1 : 0)};
    return Status(status::Ok);
}

// ---- the run ----

K12Device::Run K12Device::RunAt(std::uint32_t t) {
    Run run;
    const ProcessSnapshot s = Process();
    if (!s.running) return run;
    run.active = true;
    run.number = s.number;
    run.total = t;
    const Reader in(programs_[std::min<std::size_t>(s.number, Programs - 1)], Order());
    std::int16_t from = IdleValue;
    std::uint32_t left = t;
    for (std::uint8_t i = 0; i < Segments; ++i) {
        const std::size_t at = FirstSegment + i * SegmentSize;
        const std::uint16_t rise = in.u16(at), hold = in.u16(at + 2);
        const std::int16_t value = in.i16(at + 4);
        run.segment = i;
        run.startValue = from;
        run.targetValue = value;
        run.riseTime = rise;
        run.descent = rise == 0 ? 0.0f : static_cast<float>(value - from) / static_cast<float>(rise);
        if (left < rise) {
            run.inSegment = left;
            run.setPoint =
                static_cast<std::int16_t>(from + std::lround(run.descent * static_cast<float>(left)));
            return run;
        }
        if (left < static_cast<std::uint32_t>(rise) + hold) {
            run.inSegment = left;
            run.holding = true;
            run.setPoint = value;
            return run;
        }
        left -= static_cast<std::uint32_t>(rise) + hold;
        from = value;
    }
    run.finished = true;
    run.setPoint = from;
    run.holding = true;
    return run;
}

K12Device::Run K12Device::Now_() {
    return RunAt(Process().totalSeconds);
}

// The measured value trails the set point by the group's time constant (in seconds).
std::int16_t K12Device::MeasuredFor(const Run& run) {
    if (!run.active) return IdleValue;
    const std::uint32_t lag = group_[0];
    if (run.total < lag) return IdleValue;
    return RunAt(run.total - lag).setPoint;
}

std::int16_t K12Device::SetPoint() {
    auto lock = Lock();
    const Run run = Now_();
    return run.active ? run.setPoint : IdleValue;
}

std::int16_t K12Device::Measured() {
    auto lock = Lock();
    return MeasuredFor(Now_());
}

// 0x76: 24 bytes; the pass counters are least significant byte first whatever the device's order.
Reply K12Device::runningState(const Request&) {
    const Run run = Now_();
    const std::int16_t measured = MeasuredFor(run);
    Writer w = Out(24);
    std::uint8_t state = StateDone;
    if (run.active) state = run.finished ? StateFinish : run.segment;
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
    lsbFirst.u16(0, passes_).u16(2, static_cast<std::uint16_t>(run.active ? passes_ : 0));
    w.bytes(20, lsbFirst.view());
    return w.take();
}

// ---- inputs and outputs ----

// 0x30 [index]: one sensor; 0xFF asks for the count. Byte 1 is 0xFD where no sensor is.
Reply K12Device::sensorTable(const Request& request) {
    const std::uint8_t i = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = Out(21);
    if (i >= SensorList.size()) {
        w.u8(0, i == 0xFF ? static_cast<std::uint8_t>(SensorList.size()) : i).u8(1, status::IndexOutOfRange);
        return w.take();
    }
    const Sensor& s = SensorList[i];
    w.u8(0, i)
        .u8(1, 0)
        .text(2, 6, s.name)
        .u8(8, s.conversion)
        .i16(9, s.min)
        .i16(11, s.max)
        .bytes(13, s.table);
    return w.take();
}

Reply K12Device::inputGet(const Request&) {
    return std::vector<std::uint8_t>(input_.begin(), input_.end());
}

// 0x33: the input type must name a sensor of the table.
Reply K12Device::inputSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() != input_.size()) return Status(status::IncorrectOperation);
    if (p[2] >= SensorList.size()) return Status(status::IndexOutOfRange);
    input_ = {};
    for (std::size_t at : {std::size_t{2}, std::size_t{5}, std::size_t{6}, std::size_t{11}, std::size_t{12},
                           std::size_t{13}, std::size_t{14}})
        input_[at] = p[at];
    return Status(status::Ok);
}

// 0x34 [input type]: offset and reference; zeros for a type the table lacks.
Reply K12Device::calibration(const Request& request) {
    const std::uint8_t type = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = Out(8);
    if (type < Calibrations.size())
        w.u32(0, FloatBits(Calibrations[type][0])).u32(4, FloatBits(Calibrations[type][1]));
    return w.take();
}

Reply K12Device::outputGet(const Request&) {
    return std::vector<std::uint8_t>{outputType_};
}

Reply K12Device::outputSet(const Request& request) {
    if (request.payload.size() != 1) return Status(status::IncorrectOperation);
    if (request.payload[0] > 1) return Status(status::IncorrectOperation);
    outputType_ = request.payload[0];
    return Status(status::Ok);
}

// ---- control ----

Reply K12Device::groupGet(const Request&) {
    return std::vector<std::uint8_t>(group_.begin(), group_.end());
}

Reply K12Device::groupSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() != group_.size()) return Status(status::IncorrectOperation);
    if (p[5] >= ControlTypes || p[0] == 0 || p[2] == 0) return Status(status::IncorrectOperation);
    std::copy(p.begin(), p.end(), group_.begin());
    return Status(status::Ok);
}

// 0x22: 25 bytes computed from the run and the control constants.
Reply K12Device::variables(const Request&) {
    const Run run = Now_();
    const std::int16_t measured = MeasuredFor(run);
    const std::int16_t previous = run.active && run.total > 0 ? MeasuredFor(RunAt(run.total - 1)) : measured;
    const Reader g(group_, Order());
    const std::uint8_t timeConstant = std::max<std::uint8_t>(1, g.u8(0));
    const int proportional = std::max<int>(1, g.u8(2));
    const int deviation = run.active ? run.setPoint - measured : 0;
    const int power = std::clamp(deviation * 1000 / (proportional * 10), -1000, 1000);
    const std::int16_t maxPower = g.i16(6);
    const std::int16_t actionPower =
        static_cast<std::int16_t>(std::clamp(power, -static_cast<int>(maxPower), static_cast<int>(maxPower)));
    Writer w = Out(25);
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

std::unique_ptr<Device> MakeK12Device(DeviceSetup setup) {
    return std::make_unique<K12Device>(std::move(setup));
}

} // namespace ctlrsim

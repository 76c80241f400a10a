/*
 * Turns a request frame into a reply: a device checks power, frame kind and address, counts the
 * request and, under its lock, runs the handler registered for that kind and command. The common
 * model fills the handler table in its constructor, and On can add or replace entries later.
 * Nothing ticks in the background: process stages, measured values and device time are worked out
 * from stored time points whenever they are asked for, so AdvanceProcess has to run before process
 * state is read or changed. Switching to another clock shifts those time points, so elapsed times
 * carry on unbroken.
 */
#include "ctlrsim/Device.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ctlrsim/Calendar.h"

namespace ctlrsim {

// ---- Device ----

Device::Device(std::uint8_t address, std::uint16_t familyCode, ByteOrder order, std::uint32_t serial)
    : address_(address), order_(order), serial_(serial), family_(familyCode),
      clock_(std::make_shared<SimClock>()) {}

// A device without power matches nothing, so it neither answers nor counts. A broadcast matches
// whatever the address; whether the command may be broadcast is decided later, in Handle.
bool Device::IsFor(const Request& request) const {
    if (!powered_.load()) return false;
    return Speaks(request.kind) && (request.destination == Address() || request.IsBroadcast());
}

// Counting comes before the lock and before the handler lookup, so a request that ends up without
// an answer is counted too.
Reply Device::Dispatch(const Request& request) {
    if (!IsFor(request)) return std::nullopt;
    const auto kind = static_cast<std::size_t>(request.kind);
    // Each frame kind has a row of 256 slots, one per command: kind 1 with command 0x10 is slot
    // 272. A kind beyond the table adds to the total only.
    if (kind < KindsCounted) received_[kind * 256 + request.command].fetch_add(1);
    total_.fetch_add(1);
    auto lock = Lock();
    return Handle(request);
}

std::uint64_t Device::Received(std::uint8_t command, FrameKind kind) const noexcept {
    const auto k = static_cast<std::size_t>(kind);
    return k < KindsCounted ? received_[k * 256 + command].load() : 0;
}

void Device::ResetCounters() noexcept {
    for (auto& c : received_) c.store(0);
    total_.store(0);
}

// A null clock, or the one already in use, changes nothing. The difference must be taken before
// the swap: if the old clock reads 100 s and the new one 1000 s, a process started at 90 s moves
// to 990 s and has still run for 10 s.
void Device::UseClock(std::shared_ptr<SimClock> clock) {
    if (!clock || clock == clock_) return;
    auto lock = Lock();
    const auto delta = clock->Now() - clock_->Now();
    clock_ = std::move(clock);
    ClockShifted(delta);
}

// ---- CommonDevice ----

namespace {
constexpr std::size_t VersionSize = 24;
constexpr std::size_t VersionP9Size = 4;
constexpr std::size_t ConfigurationSize = 18;
constexpr std::size_t SerialNumberSize = 8;
constexpr std::size_t AddressSetSize = 9;
constexpr std::size_t ProcessStateSize = 14;
constexpr std::size_t ProcessValuesSize = 200;
// The bands follow eight bytes of header: time (4), status, running flag, process number and band
// count.
constexpr std::size_t BandOffset = 8;
constexpr std::size_t BandSize = 6;
constexpr std::size_t MaxBands = (ProcessValuesSize - BandOffset) / BandSize; // 32
constexpr std::size_t DateTimeSetSize = 6;
constexpr std::uint8_t HighestAddress = 240;
// The stage shown after a program ran to its end or was terminated; a stopped one keeps the stage
// it had reached.
constexpr std::uint8_t StageDone = 0xFF;
} // namespace

// The base class is initialised before setup_, so its fields are read from the argument before
// that is moved from.
CommonDevice::CommonDevice(DeviceSetup setup)
    : Device(setup.address, setup.family, setup.order, setup.serialNumber), setup_(std::move(setup)) {
    // Surplus bands are cut so that processValues stays inside its fixed reply. measured_ then
    // gets one entry per remaining band, and the two are indexed together from here on.
    if (setup_.process.bands.size() > MaxBands) setup_.process.bands.resize(MaxBands);
    for (const auto& b : setup_.process.bands) measured_.push_back(b.idle);
    clockBase_ = setup_.clock.value_or(DeviceSecondsNow());
    clockSetAt_ = valuesAt_ = Now();

    // The handlers capture this, so the device has to stay at the same place in memory for as long
    // as they are registered.
    auto member = [this](Reply (CommonDevice::*f)(const Request&)) {
        return [this, f](const Request& r) { return (this->*f)(r); };
    };
    if (setup_.speaksMain) {
        On(FrameKind::Main, 0x00, member(&CommonDevice::version));
        On(FrameKind::Main, 0x02, member(&CommonDevice::configuration));
        On(FrameKind::Main, 0x04, member(&CommonDevice::serialNumber));
        On(FrameKind::Main, 0x06, member(&CommonDevice::addressGet), Scope::AlsoBroadcast);
        On(FrameKind::Main, 0x07, member(&CommonDevice::addressSet), Scope::AlsoBroadcast);
        On(FrameKind::Main, 0x10, member(&CommonDevice::processStateGet));
        On(FrameKind::Main, 0x11, member(&CommonDevice::processStateSet));
        On(FrameKind::Main, 0x12, member(&CommonDevice::processValues));
        On(FrameKind::Main, 0x60, member(&CommonDevice::clockGet));
        On(FrameKind::Main, 0x61, member(&CommonDevice::clockSet));
    }
    if (setup_.speaksP9) On(FrameKind::P9, 0x00, member(&CommonDevice::versionP9));
}

bool CommonDevice::Speaks(FrameKind kind) const {
    return (kind == FrameKind::Main && setup_.speaksMain) || (kind == FrameKind::P9 && setup_.speaksP9);
}

// Registering the same kind and command again replaces the earlier handler, which lets a model
// override a common command.
void CommonDevice::On(FrameKind kind, std::uint8_t command, Handler handler, Scope scope) {
    auto lock = Lock();
    handlers_[key(kind, command)] = Entry{std::move(handler), scope};
}

Reply CommonDevice::Handle(const Request& request) {
    const auto it = handlers_.find(key(request.kind, request.command));
    if (it == handlers_.end()) {
        // A command the model lacks: the main format answers with a status
        // byte; nobody answers a broadcast or a P9 frame it does not know.
        if (request.kind != FrameKind::Main || request.IsBroadcast() || !setup_.unknownCommandStatus)
            return std::nullopt;
        return Status(*setup_.unknownCommandStatus);
    }
    // A broadcast reaches every device on the line, so a command without the broadcast scope stays
    // silent rather than have them all answer at once.
    if (request.IsBroadcast() && it->second.scope != Scope::AlsoBroadcast) return std::nullopt;
    return it->second.handler(request);
}

// Every time point kept here has to move. One left out would make its elapsed time jump by the
// difference between the two clocks.
void CommonDevice::ClockShifted(SimClock::clock::duration delta) {
    clockSetAt_ += delta;
    startedAt_ += delta;
    stageStartedAt_ += delta;
    valuesAt_ += delta;
}

// Whole seconds, rounded down and clamped: 1.9 s gives 1, a negative span gives 0, and a span too
// long for 32 bits gives the highest value instead of wrapping.
std::uint32_t CommonDevice::seconds(SimClock::clock::duration d) const noexcept {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    if (s <= 0) return 0;
    return s > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

// ---- identification ----

Reply CommonDevice::version(const Request&) {
    const auto& v = setup_.version;
    Writer w = Out(VersionSize);
    // Byte 0 names the byte order of the wider fields. Being a single byte, it reads the same
    // before the master knows that order.
    w.u8(0, Order() == ByteOrder::Little ? 0 : 1)
        .u8(1, v.major)
        .u16(2, v.minor)
        .u16(4, Family())
        .u8(6, v.familyDerivation)
        .u8(7, v.interfaceCommon)
        .u8(8, v.interfaceDerivation)
        .text(9, 8, v.interfaceName);
    return w.take();
}

Reply CommonDevice::versionP9(const Request&) {
    const auto& v = setup_.version;
    Writer w = Out(VersionP9Size);
    w.u8(0, static_cast<std::uint8_t>(Family() & 0xFF))
        .u8(1, v.familyDerivation)
        .u8(2, static_cast<std::uint8_t>(v.minor & 0xFF))
        .u8(3, v.major);
    return w.take();
}

Reply CommonDevice::configuration(const Request&) {
    const auto& c = setup_.configuration;
    // The order of this list is the wire layout of bytes 0 to 13; the 32-bit speed behind it
    // completes the 18 bytes.
    const std::uint8_t counts[14] = {c.analogInputsMin,  c.analogInputsMax,  c.analogInputTypes,
                                     c.binaryInputsMin,  c.binaryInputsMax,  c.binaryOutputsMin,
                                     c.binaryOutputsMax, c.analogOutputsMin, c.analogOutputsMax,
                                     c.programs,         c.programSegments,  c.programSteps,
                                     c.recordDirectoryItems, c.functionality};
    Writer w = Out(ConfigurationSize);
    w.bytes(0, counts).u32(14, c.maximalSerialSpeed);
    return w.take();
}

Reply CommonDevice::serialNumber(const Request&) {
    Writer w = Out(SerialNumberSize);
    w.u32(0, SerialNumber()).u32(4, setup_.serialTime);
    return w.take();
}

// 0x06: the serial number (in the device's order) selects the device; only the
// device it names answers, with its address.
Reply CommonDevice::addressGet(const Request& request) {
    if (request.payload.size() < 4 || In(request).u32(0) != SerialNumber()) return std::nullopt;
    return Status(Address());
}

// 0x07: new address and serial number. The master does not know the device's
// byte order yet and tries least significant byte first, then most
// significant first; the device recognises its serial number only in its own
// order. On the broadcast address any other device keeps quiet.
Reply CommonDevice::addressSet(const Request& request) {
    if (request.payload.size() < AddressSetSize) return request.IsBroadcast() ? Reply{} : Status(status::IncorrectOperation);
    const Reader in = In(request);
    if (in.u32(1) != SerialNumber()) return request.IsBroadcast() ? Reply{} : Status(status::IncorrectOperation);
    const std::uint8_t address = in.u8(0);
    if (address > HighestAddress) return Status(status::IndexOutOfRange);
    // The line asks for Address() only after the handler has returned, so the confirmation already
    // goes out from the new address.
    SetAddress(address);
    return Status(status::Ok);
}

// ---- process ----

void CommonDevice::AdvanceProcess() {
    const auto now = Now();
    // Values move for the time since the last look, towards the goal the
    // process state gave them during that time.
    const double dt = std::chrono::duration<double>(now - valuesAt_).count();
    // Two looks at the same instant move nothing, and a clock that reads earlier does not push
    // values away from their goal.
    if (dt > 0) {
        for (std::size_t i = 0; i < measured_.size(); ++i) {
            const auto& band = setup_.process.bands[i];
            const double goal = running_ ? band.target : band.idle;
            const double step = band.unitsPerSecond * dt;
            double& v = measured_[i];
            // Clamping stops a value at its goal: from 20 towards 25 at 2 units per second, 3 s
            // would give 26 and yields 25. The fraction is kept, so frequent looks lose nothing to
            // rounding.
            v = v < goal ? std::min(goal, v + step) : std::max(goal, v - step);
        }
        valuesAt_ = now;
    }
    if (!running_) return;
    // A length of zero would run through all stages in a single look, hence at least one second.
    const auto stageLength = std::chrono::seconds(std::max<std::uint32_t>(1, setup_.process.stageSeconds));
    // Several stages may have passed since the last look. With 10 s stages, 25 s after the start
    // the loop runs twice and leaves stage 2, 5 s old; stepping by the exact length keeps that
    // remainder.
    while (running_ && now - stageStartedAt_ >= stageLength) {
        stageStartedAt_ += stageLength;
        if (++stage_ >= setup_.process.stages) {
            // The total ends where the last stage ended, not when somebody noticed: three stages
            // of 10 s looked at after 45 s give 30 s.
            frozenTotal_ = seconds(stageStartedAt_ - startedAt_);
            frozenStage_ = 0;
            stage_ = StageDone;
            running_ = false;
        }
    }
}

// Keeps the elapsed times for Process to report once nothing runs. The stage is left alone, so a
// caller that wants StageDone sets it afterwards.
void CommonDevice::freeze() {
    const auto now = Now();
    frozenTotal_ = seconds(now - startedAt_);
    frozenStage_ = seconds(now - stageStartedAt_);
    running_ = false;
}

// Lock() has to allow nesting: processStateGet and processValues come here from Dispatch, which
// already holds it.
ProcessSnapshot CommonDevice::Process() {
    auto lock = Lock();
    AdvanceProcess();
    ProcessSnapshot s;
    s.command = lastCommand_;
    s.auxCommand = auxCommand_;
    s.number = number_;
    s.stage = stage_;
    s.running = running_;
    const auto now = Now();
    s.totalSeconds = running_ ? seconds(now - startedAt_) : frozenTotal_;
    s.stageSeconds = running_ ? seconds(now - stageStartedAt_) : frozenStage_;
    for (double v : measured_) s.measured.push_back(static_cast<std::int16_t>(std::lround(v)));
    return s;
}

Reply CommonDevice::processStateGet(const Request&) {
    const ProcessSnapshot s = Process();
    Writer w = Out(ProcessStateSize);
    w.u8(0, s.command)
        .u8(1, s.auxCommand)
        .u8(2, s.number)
        .u8(3, s.stage)
        .u8(4, status::Ok)
        .u8(5, reserved_)
        .u32(6, s.totalSeconds)
        .u32(10, s.stageSeconds);
    return w.take();
}

Reply CommonDevice::processStateSet(const Request& request) {
    if (request.payload.size() < ProcessStateSize) return Status(status::IncorrectOperation);
    // A program that has run out since the last request must count as ended before the command is
    // judged, or a new start would be refused. It also moves the values under the old goal before
    // running_ changes.
    AdvanceProcess();
    const Reader in = In(request);
    const std::uint8_t command = in.u8(0);
    const auto now = Now();
    switch (command) {
    // Returns before lastCommand_ is set, so it leaves no trace in the state.
    case interop::answer: return Status(status::Ok);
    case interop::process_run:
    case interop::process_run_record:
    case interop::process_run_print:
    case interop::process_delayed_run: // the delay is not modelled: it starts at once
        if (running_) return Status(status::AnotherProcessIsRunning);
        // Program numbers run from 0 to programs - 1. Both checks come before any assignment, so a
        // refused start leaves the state as it was.
        if (in.u8(2) >= setup_.configuration.programs) return Status(status::InvalidProcessNumber);
        number_ = in.u8(2);
        auxCommand_ = in.u8(1);
        reserved_ = in.u8(5);
        stage_ = 0;
        running_ = true;
        startedAt_ = stageStartedAt_ = now;
        break;
    case interop::process_stop:
        if (!running_) return Status(status::NoRunningProcess);
        freeze();
        break;
    case interop::process_goto:
        if (!running_) return Status(status::NoRunningProcess);
        if (in.u8(3) >= setup_.process.stages) return Status(status::IncorrectOperation);
        stage_ = in.u8(3);
        // Only the stage time starts again; the total goes on from startedAt_.
        stageStartedAt_ = now;
        break;
    case interop::process_terminate:
        if (!running_) return Status(status::NoRunningProcess);
        freeze();
        stage_ = StageDone;
        break;
    default: return Status(status::IncorrectOperation);
    }
    lastCommand_ = command;
    return Status(status::Ok);
}

Reply CommonDevice::processValues(const Request&) {
    // One snapshot serves the whole reply, so flag, number, measured values and targets belong to
    // the same instant.
    const ProcessSnapshot s = Process();
    const auto& bands = setup_.process.bands;
    Writer w = Out(ProcessValuesSize);
    w.u32(0, DeviceTime())
        .u8(4, status::Ok)
        .u8(5, s.running ? 1 : 0)
        .u8(6, s.number)
        .u8(7, static_cast<std::uint8_t>(bands.size()));
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const std::size_t at = BandOffset + i * BandSize;
        const std::int16_t target = s.running ? bands[i].target : bands[i].idle;
        w.u8(at, bands[i].active ? 1 : 0).u8(at + 1, bands[i].decimals).i16(at + 2, s.measured[i]).i16(at + 4, target);
    }
    return w.take();
}

// ---- clock ----

std::uint32_t CommonDevice::DeviceTime() const {
    auto lock = Lock();
    // The sum is made in 64 bits and then cut, so the device clock wraps: 0xFFFFFFFF plus 2 s
    // reads 1.
    const std::uint64_t t = std::uint64_t{clockBase_} + seconds(Now() - clockSetAt_);
    return static_cast<std::uint32_t>(t & 0xFFFFFFFFu);
}

void CommonDevice::SetDeviceTime(std::uint32_t value) {
    auto lock = Lock();
    clockBase_ = value;
    clockSetAt_ = Now();
}

Reply CommonDevice::clockGet(const Request&) {
    Writer w = Out(4);
    w.u32(0, DeviceTime());
    return w.take();
}

Reply CommonDevice::clockSet(const Request& request) {
    if (request.payload.size() < DateTimeSetSize) return Status(status::IncorrectOperation);
    const auto& p = request.payload;
    // The year is one byte counted from 2000, so 24 means 2024. All fields are single bytes, which
    // makes the device's byte order irrelevant here.
    const DeviceDate date{p[0], p[1], p[2], p[3], p[4], static_cast<std::uint16_t>(2000 + p[5])};
    const auto value = DeviceSeconds(date);
    if (!value) return Status(status::IncorrectOperation);
    SetDeviceTime(*value);
    return Status(status::Ok);
}

} // namespace ctlrsim

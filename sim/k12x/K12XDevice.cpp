#include "K12XDevice.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>

#include "ctlrsim/Models.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelCount = 6; // 0 (logged out) .. 5 (producer)
constexpr std::uint8_t LevelTechnology = 3, LevelService = 4, LevelProducer = 5;

struct Sensor {
    const char* name; // 6 characters at most
    std::uint8_t conversion;
    std::int16_t min, max;
    std::uint8_t
        table[8]; // type, table, unipolar, gain, calibration, resistance multiplier, conversion, decimals
};
constexpr Sensor Sensors[] = {
    {"Pt100", 4, -2000, 8500, {0, 0, 1, 1, 0, 1, 0, 1}},
    {"Pt1000", 4, -2000, 8500, {0, 1, 1, 1, 1, 10, 0, 1}},
    {"Ni100", 4, -600, 1800, {0, 2, 1, 1, 2, 1, 1, 1}},
    {"TC K", 4, -2000, 13700, {1, 3, 0, 8, 3, 1, 2, 1}},
    {"0-10V", 1, 0, 10000, {2, 0, 1, 2, 4, 1, 3, 2}},
    {"4-20mA", 1, 0, 10000, {3, 0, 1, 2, 5, 1, 3, 2}},
};
// The binary input's functions, 5 characters at most.
constexpr const char* BinaryInputFunctions[] = {"none", "start", "stop", "pause", "alarm"};
struct RelayFunction {
    std::uint8_t code; // the outputs' function byte
    const char* name;  // 6 characters at most
};
constexpr RelayFunction RelayFunctions[] = {{0, "none"},  {1, "R+0"},    {2, "R+1"},    {3, "R-0"},
                                            {4, "R-1"},   {5, "protec"}, {6, "stop"},   {7, "segm"},
                                            {8, "bands"}, {9, "servo"},  {10, "watch"}, {11, "cooler"}};
constexpr const char* AnalogOutputFunctions[] = {"0-10V", "4-20mA", "0-20mA", "value"};
struct BaudRate {
    const char* tens; // the rate in tens, as the device shows it
    std::uint32_t baud;
};
constexpr BaudRate BaudRates[] = {{"120", 1200},   {"240", 2400},   {"480", 4800},  {"960", 9600},
                                  {"1920", 19200}, {"3840", 38400}, {"5760", 57600}};

template <class T, std::size_t N> constexpr std::uint8_t CountOf(const T (&)[N]) noexcept {
    return static_cast<std::uint8_t>(N);
}

std::uint32_t FloatBits(float v) noexcept {
    return std::bit_cast<std::uint32_t>(v);
}

} // namespace

std::string K12XDefaultPasswords() {
    const K12XOptions o;
    std::string s;
    for (std::uint8_t level = 1; level < LevelCount; ++level)
        s += (level == 1 ? "" : ", ") + std::to_string(o.levels[level].password);
    return s;
}

K12XDevice::K12XDevice(DeviceSetup setup, K12XOptions options)
    : CommonDevice(std::move(setup)), options_(options), levels_(options.levels) {
    serial_.lastCommand = user_.lastCommand = Now();
    const auto order = Order();
    producer_ = {0, 0, 1, 1, 1, 4, 2, 1};  // Pt100-type input, one of each input and output, 4 relays, RS-485
    communication_ = {0, 0, Address(), 4}; // 19200 baud
    control_ = Writer(16, order)
                   .u8(2, 30)
                   .u8(3, 20)
                   .u8(4, 5)
                   .u8(5, 40)
                   .u8(6, 5) // time constant, P, D, I, PID
                   .i16(8, 50)
                   .i16(10, 5)
                   .i16(12, 120)
                   .u8(14, 30)
                   .take();
    analogIn_ = Writer(16, order).i16(8, -2000).i16(10, 8500).i16(12, 0).i16(14, 3000).take();
    for (std::uint8_t k = 0; k < analogInCalibration_.size(); ++k) {
        Writer w(16, order);
        w.u8(3, k);
        if (k == 0) w.u8(1, 1).u32(4, FloatBits(0.0f)).u32(8, FloatBits(100.0f));
        if (k == 1) w.u8(1, 1).u32(4, FloatBits(-0.5f)).u32(8, FloatBits(138.5f));
        analogInCalibration_[k] = w.take();
    }
    binaryIn_ = {0, 0, 1, 0};
    const std::uint8_t relayFunctions[] = {7, 8, 11, 5}; // segments, bands, cooler, protect
    for (std::uint8_t i = 0; i < relays_.size(); ++i)
        relays_[i] = {0, i, relayFunctions[i], 0};
    analogOut_ = {0, 0, 1, 0};
    analogOutCalibration_ = Writer(16, order).u32(4, FloatBits(20.0f)).i16(8, 0).take();
    installAccess();
    installSettings();
    installInputsOutputs();
    installControl();
}

Reply K12XDevice::Handle(const Request& request) {
    const bool mine = request.kind == FrameKind::Main && !request.IsBroadcast();
    if (mine) expire();
    Reply reply = CommonDevice::Handle(request);
    if (mine) serial_.lastCommand = Now();
    return reply;
}

// ---- helpers ----

std::uint8_t K12XDevice::indexOf(const Request& request) {
    return request.payload.empty() ? 0xFF : request.payload[0];
}

Reply K12XDevice::read(const Bytes& stored) {
    Bytes reply = stored;
    reply[0] = status::Ok;
    return reply;
}

template <class Check>
Reply K12XDevice::write(Bytes& stored, const Request& request, std::uint8_t level, Check check,
                        std::size_t from) {
    const auto& p = request.payload;
    if (p.size() < stored.size()) return Status(status::IncorrectOperation);
    if (const auto denied = require(level)) return Status(denied);
    if (!check(In(request))) return Status(status::IncorrectOperation);
    std::copy(p.begin() + static_cast<std::ptrdiff_t>(from),
              p.begin() + static_cast<std::ptrdiff_t>(stored.size()),
              stored.begin() + static_cast<std::ptrdiff_t>(from));
    return Status(status::Ok);
}

// ---- access levels ----

void K12XDevice::expire() {
    if (serial_.level == serial_.minimal || options_.validityMinutes == 0) return;
    if (Now() - serial_.lastCommand > std::chrono::minutes(options_.validityMinutes))
        serial_.level = serial_.minimal;
}

std::uint8_t K12XDevice::SerialLevel() {
    auto lock = Lock();
    expire();
    return serial_.level;
}

std::uint8_t K12XDevice::require(std::uint8_t level) {
    return SerialLevel() >= level ? status::Ok : status::AccessDenied;
}

std::uint16_t K12XDevice::Password(std::uint8_t level) const {
    auto lock = Lock();
    return level < LevelCount ? levels_[level].password : 0;
}

void K12XDevice::installAccess() {
    // 0xF0: level, password (2). The answer: result, the level now active.
    On(FrameKind::Main, 0xF0, [this](const Request& r) -> Reply {
        auto answer = [this](std::uint8_t s) { return Reply{Bytes{s, serial_.level}}; };
        if (r.payload.size() < 3) return answer(status::IncorrectOperation);
        const std::uint8_t level = r.payload[0];
        if (level == 0) {
            serial_.level = serial_.minimal;
            return answer(status::Ok);
        }
        if (level >= LevelCount) return answer(status::IncorrectOperation);
        if (Now() < serial_.lockedUntil) return answer(status::LoginTimeOut);
        const auto& l = levels_[level];
        if (l.serialUsesPassword && In(r).u16(1) != l.password) {
            if (options_.invalidLoginsAllowed != 0 &&
                ++serial_.invalidLogins >= options_.invalidLoginsAllowed) {
                serial_.lockedUntil = Now() + std::chrono::seconds(options_.lockoutSeconds);
                serial_.invalidLogins = 0;
            }
            return answer(status::WrongPassword);
        }
        serial_.invalidLogins = 0;
        serial_.level = level;
        return answer(status::Ok);
    });
    // 0xF1: 0, 0, level, password (2). Levels from service up may only be
    // changed by the producer, the others at their own level.
    On(FrameKind::Main, 0xF1, [this](const Request& r) -> Reply {
        if (r.payload.size() < 5) return Status(status::IncorrectOperation);
        const std::uint8_t level = r.payload[2];
        if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
        if (const auto denied = require(level >= LevelService ? LevelProducer : level)) return Status(denied);
        levels_[level].password = In(r).u16(3);
        return Status(status::Ok);
    });
    // 0xF2: front panel at 0, serial line at 4: active, minimal, minutes since
    // the last command, minutes a login lasts.
    On(FrameKind::Main, 0xF2, [this](const Request&) -> Reply {
        auto minutes = [this](const Side& s) {
            const auto m = std::chrono::duration_cast<std::chrono::minutes>(Now() - s.lastCommand).count();
            return static_cast<std::uint8_t>(std::clamp<long long>(m, 0, 255));
        };
        return Bytes{user_.level,   user_.minimal,   minutes(user_),   options_.validityMinutes,
                     serial_.level, serial_.minimal, minutes(serial_), options_.validityMinutes};
    });
    // 0xF4 (request: the level): status, level, front-panel password, 0,
    // serial-line password, 0, 0, 0.
    On(FrameKind::Main, 0xF4, [this](const Request& r) -> Reply {
        const std::uint8_t level = indexOf(r);
        Bytes reply(8, 0);
        reply[1] = level;
        if (level >= LevelCount) {
            reply[0] = status::IndexOutOfRange;
            return reply;
        }
        reply[2] = level != 0 && levels_[level].userUsesPassword;
        reply[4] = level != 0 && levels_[level].serialUsesPassword;
        return reply;
    });
    On(FrameKind::Main, 0xF5, [this](const Request& r) -> Reply {
        if (r.payload.size() < 8) return Status(status::IncorrectOperation);
        const std::uint8_t level = r.payload[1];
        if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
        if (const auto denied = require(LevelService)) return Status(denied);
        levels_[level].userUsesPassword = r.payload[2] != 0;
        levels_[level].serialUsesPassword = r.payload[4] != 0;
        return Status(status::Ok);
    });
}

// ---- producer and communication settings, baud rates ----

void K12XDevice::installSettings() {
    On(FrameKind::Main, 0xE0, [this](const Request&) { return read(producer_); });
    On(FrameKind::Main, 0xE1, [this](const Request& r) {
        return write(producer_, r, LevelProducer, [](const Reader& v) {
            return v.u8(1) <= 3 && v.u8(2) == 1 && v.u8(3) <= 1 && v.u8(4) <= 1 && v.u8(5) >= 1 &&
                   v.u8(5) <= 4 && v.u8(6) <= 2 && v.u8(7) <= 1;
        });
    });
    On(FrameKind::Main, 0xA4, [this](const Request&) { return read(communication_); });
    // The address is the one the device takes at its next start; until then
    // it answers at the address it has.
    On(FrameKind::Main, 0xA5, [this](const Request& r) {
        return write(communication_, r, LevelTechnology, [](const Reader& v) {
            return v.u8(2) >= 1 && v.u8(2) <= 240 && v.u8(3) < CountOf(BaudRates);
        });
    });
    // 0xA6: index 0xFF asks for the count; an entry echoes its index, then the
    // rate in tens, zero-terminated in 6 characters, then the rate in hundreds.
    On(FrameKind::Main, 0xA6, [this](const Request& r) -> Reply {
        const std::uint8_t i = indexOf(r);
        Writer w = Out(9);
        if (i == 0xFF) return w.u8(0, CountOf(BaudRates)).take();
        if (i >= CountOf(BaudRates)) return w.u8(0, 0xFF).take();
        const auto hundreds = BaudRates[i].baud / 100;
        return w.u8(0, i)
            .text(1, 6, BaudRates[i].tens)
            .u8(7, static_cast<std::uint8_t>(hundreds & 0xFF))
            .u8(8, static_cast<std::uint8_t>(hundreds >> 8))
            .take();
    });
}

// ---- inputs and outputs ----

void K12XDevice::installInputsOutputs() {
    const std::uint8_t sensors = CountOf(Sensors);
    // 0x30: no status byte; byte 1 is 0xFD for the count and past the table.
    On(FrameKind::Main, 0x30, [this, sensors](const Request& r) -> Reply {
        const std::uint8_t i = indexOf(r);
        Writer w = Out(21);
        if (i == 0xFF) return w.u8(0, sensors).u8(1, status::IndexOutOfRange).take();
        w.u8(0, i);
        if (i >= sensors) return w.u8(1, status::IndexOutOfRange).take();
        const auto& s = Sensors[i];
        w.text(2, 6, s.name).u8(8, s.conversion).i16(9, s.min).i16(11, s.max);
        w.bytes(13, s.table);
        return w.take();
    });

    // One channel's settings: a read past the channels answers zeros with
    // 0xFD and the number echoed; a write names its channel at byte 1.
    auto channelRead = [](std::vector<Bytes*> channels, std::size_t size) {
        return [channels, size](const Request& r) -> Reply {
            const std::uint8_t i = indexOf(r);
            if (i >= channels.size()) {
                Bytes reply(size, 0);
                reply[0] = status::IndexOutOfRange;
                reply[1] = i;
                return reply;
            }
            return read(*channels[i]);
        };
    };
    auto channelWrite = [this](std::vector<Bytes*> channels, std::uint8_t level, auto check) {
        return [this, channels, level, check](const Request& r) -> Reply {
            if (r.payload.size() < 2) return Status(status::IncorrectOperation);
            const std::uint8_t i = r.payload[1];
            if (i >= channels.size()) return Status(status::IndexOutOfRange);
            return write(*channels[i], r, level, check);
        };
    };

    // The analog input: sensor in the table, bounds in order.
    On(FrameKind::Main, 0x32, channelRead({&analogIn_}, 16));
    On(FrameKind::Main, 0x33, channelWrite({&analogIn_}, LevelTechnology, [sensors](const Reader& v) {
           return v.u8(2) < sensors && v.i16(8) <= v.i16(10) && v.i16(12) <= v.i16(14);
       }));
    // Its calibration points: request channel and point; the reply names both.
    On(FrameKind::Main, 0x34, [this](const Request& r) -> Reply {
        const std::uint8_t channel = r.payload.size() > 0 ? r.payload[0] : 0xFF;
        const std::uint8_t point = r.payload.size() > 1 ? r.payload[1] : 0xFF;
        if (channel != 0 || point >= analogInCalibration_.size()) {
            Bytes reply(16, 0);
            reply[0] = status::IndexOutOfRange;
            reply[2] = channel;
            reply[3] = point;
            return reply;
        }
        return read(analogInCalibration_[point]);
    });
    On(FrameKind::Main, 0x35, [this](const Request& r) -> Reply {
        if (r.payload.size() < 16) return Status(status::IncorrectOperation);
        if (r.payload[2] != 0 || r.payload[3] >= analogInCalibration_.size())
            return Status(status::IndexOutOfRange);
        return write(analogInCalibration_[r.payload[3]], r, LevelService,
                     [](const Reader& v) { return v.u8(1) <= 1; });
    });

    // A list: index 0xFF answers the count and 0xFD; an entry echoes its
    // index. Past the end, a list with a result byte echoes the index with
    // 0xFD there; the others answer the marker 0xFF in the index's place.
    enum class PastEnd { Status, Marker };
    auto list = [this](std::size_t size, std::uint8_t count, PastEnd pastEnd, auto fill) {
        return [this, size, count, pastEnd, fill](const Request& r) -> Reply {
            const std::uint8_t i = indexOf(r);
            Writer w = Out(size);
            if (i == 0xFF) return w.u8(0, count).u8(1, status::IndexOutOfRange).take();
            if (i >= count) {
                if (pastEnd == PastEnd::Marker) return w.u8(0, 0xFF).take();
                return w.u8(0, i).u8(1, status::IndexOutOfRange).take();
            }
            w.u8(0, i);
            fill(w, i);
            return w.take();
        };
    };

    // The binary input.
    const std::uint8_t inFunctions = CountOf(BinaryInputFunctions);
    On(FrameKind::Main, 0x38, channelRead({&binaryIn_}, 4));
    On(FrameKind::Main, 0x39, channelWrite({&binaryIn_}, LevelTechnology, [inFunctions](const Reader& v) {
           return v.u8(2) < inFunctions && v.u8(3) <= 1;
       }));
    On(FrameKind::Main, 0x3A, list(8, inFunctions, PastEnd::Status, [](Writer& w, std::uint8_t i) {
           w.u8(1, status::Ok).text(2, 5, BinaryInputFunctions[i]);
       }));

    // The relays: any function code of the list.
    std::vector<Bytes*> relays;
    for (auto& relay : relays_)
        relays.push_back(&relay);
    On(FrameKind::Main, 0x40, channelRead(relays, 4));
    On(FrameKind::Main, 0x41, channelWrite(relays, LevelTechnology, [](const Reader& v) {
           return v.u8(2) < CountOf(RelayFunctions) && v.u8(3) <= 1;
       }));
    On(FrameKind::Main, 0x42,
       list(8, CountOf(RelayFunctions), PastEnd::Marker, [](Writer& w, std::uint8_t i) {
           w.u8(1, RelayFunctions[i].code).text(2, 6, RelayFunctions[i].name);
       }));

    // The analog output.
    const std::uint8_t outFunctions = CountOf(AnalogOutputFunctions);
    On(FrameKind::Main, 0x48, channelRead({&analogOut_}, 4));
    On(FrameKind::Main, 0x49, channelWrite({&analogOut_}, LevelTechnology, [outFunctions](const Reader& v) {
           return v.u8(2) < outFunctions && v.u8(3) <= 1;
       }));
    On(FrameKind::Main, 0x4A, list(7, outFunctions, PastEnd::Marker, [](Writer& w, std::uint8_t i) {
           w.text(1, 6, AnalogOutputFunctions[i]);
       }));
    On(FrameKind::Main, 0x4C, channelRead({&analogOutCalibration_}, 16));
    On(FrameKind::Main, 0x4D,
       channelWrite({&analogOutCalibration_}, LevelService, [](const Reader&) { return true; }));
}

// ---- control parameters and diagnostics ----

void K12XDevice::installControl() {
    // 0x26 (request: the group): the one group 0.
    On(FrameKind::Main, 0x26, [this](const Request& r) -> Reply {
        const std::uint8_t group = indexOf(r);
        if (group != 0) {
            Bytes reply(16, 0);
            reply[0] = status::IndexOutOfRange;
            reply[1] = group;
            return reply;
        }
        return read(control_);
    });
    // Byte 0 of the write is the status the host read last; the device takes
    // any, stores the rest, and keeps the unused bytes 7 and 15 at 0.
    On(FrameKind::Main, 0x27, [this](const Request& r) -> Reply {
        if (r.payload.size() >= 2 && r.payload[1] != 0) return Status(status::IndexOutOfRange);
        const Reply reply = write(control_, r, LevelTechnology, [](const Reader& v) {
            auto within = [](unsigned x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
            return within(v.u8(2), 1, 250) && within(v.u8(3), 1, 250) && v.u8(4) <= 250 && v.u8(5) <= 250 &&
                   v.u8(6) <= 6 && v.u8(6) != 4 && v.i16(12) >= 0 && v.i16(12) <= 9999;
        });
        control_[7] = control_[15] = 0;
        return reply;
    });

    // 0x50: value errors (and their mirror), settings errors, process errors; no status.
    On(FrameKind::Main, 0x50, [this](const Request&) -> Reply {
        return Bytes{errorsValue_, errorsValue_, errorsSettings_, errorsProcess_, 0};
    });
    // 0x51: the self test; it clears the latched errors.
    On(FrameKind::Main, 0x51, [this](const Request&) -> Reply {
        errorsValue_ = errorsSettings_ = errorsProcess_ = 0;
        return Status(status::Ok);
    });
}

// ---- the model ----

namespace {

DeviceSetup K12XSetup() {
    DeviceSetup s;
    s.family = family::K12X;
    s.version.major = 1;
    s.version.minor = 7;
    s.version.interfaceCommon = 1;
    s.version.interfaceDerivation = 1;
    s.version.interfaceName = "K12X";
    auto& c = s.configuration;
    c.analogInputsMin = c.analogInputsMax = 1;
    c.analogInputTypes = CountOf(Sensors);
    c.binaryInputsMin = 0;
    c.binaryInputsMax = 1;
    c.binaryOutputsMin = 1;
    c.binaryOutputsMax = 4;
    c.analogOutputsMin = 0;
    c.analogOutputsMax = 1;
    c.programs = 100;
    c.programSegments = 8;
    c.programSteps = 8;
    c.recordDirectoryItems = 4;
    c.maximalSerialSpeed = 57600;
    // One control loop, on the analog input: 20.0 at rest, 80.0 as target.
    s.process.stages = 8;
    s.process.bands = {BandSetup{true, 1, 200, 800, 10.0}};
    return s;
}

} // namespace

std::unique_ptr<Device> MakeK12XDevice(DeviceSetup setup) {
    setup.family = family::K12X;
    return std::make_unique<K12XDevice>(std::move(setup));
}

} // namespace ctlrsim

CTLRSIM_MODEL(k12x) {
    return {{"k12x", family::K12X, "K12X controller; passwords of levels 1 to 5: " + K12XDefaultPasswords()},
            K12XSetup,
            MakeK12XDevice};
}

// The simulated K40's inputs, outputs and control parameters.
//
// Every channel, calibration point and control group is kept as the bytes the
// device sends, in its own byte order; a write stores what it accepts and
// stamps the time of change with the device clock. Writes want the technology
// level (0xFE below it). The lists (sensor tables, functions) answer the
// index 0xFF with their count in byte 0 and the out-of-range status in byte 1.
//
// While a program runs, the present output states and the live control
// variables follow the common process: the measured value of each band, the
// target it moves to, the stage and its time.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "K40Device.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3;

constexpr std::size_t AnalogInputs = 4, BinaryInputs = 4, Relays = 8, AnalogOutputs = 4;
constexpr std::size_t CalibrationPoints = 8;
constexpr std::size_t Groups = 5, Dimensions = 4;
constexpr std::size_t GroupFirstDimension = 16, DimensionSize = 28;

// Conversion kinds of a sensor or channel (0 none .. 4 by table).
constexpr std::uint8_t ConvertLinear = 1, ConvertByTable = 4, ConvertLast = 4;

// Relay program functions.
enum : std::uint8_t {
    RelayNone,
    RelaySegments,
    RelayBands,
    RelayServo,
    RelayWatching,
    RelayCooler,
    RelayProgramStop
};

// Phases of a step, as the live variables report them.
enum : std::uint8_t {
    PhaseFallControlled = 1,
    PhaseHoldEndless = 2,
    PhaseHoldControlled = 3,
    PhaseRiseControlled = 5
};

struct Sensor {
    const char* name; // up to 17 characters
    std::uint8_t conversion;
    std::int16_t min, max;
    std::array<std::uint8_t, 8>
        table; // type, table, unipolar, gain, calibration, resistance, conversion, decimals
};

const Sensor Sensors[] = {
    {"Pt100", ConvertByTable, -200, 850, {1, 0, 1, 2, 0, 1, 0, 1}},
    {"Pt1000", ConvertByTable, -200, 850, {1, 1, 1, 1, 1, 10, 0, 1}},
    {"Ni100", ConvertByTable, -60, 180, {1, 2, 1, 2, 2, 1, 1, 1}},
    {"Thermocouple K", ConvertByTable, -200, 1370, {2, 3, 0, 4, 3, 0, 2, 0}},
    {"Thermocouple S", ConvertByTable, -50, 1768, {2, 4, 0, 5, 4, 0, 3, 0}},
    {"Thermocouple B", ConvertByTable, 250, 1820, {2, 5, 0, 5, 5, 0, 4, 0}},
    {"Voltage 0-10 V", ConvertLinear, 0, 1000, {3, 0, 1, 0, 6, 0, 5, 2}},
    {"Current 4-20 mA", ConvertLinear, 0, 1000, {4, 0, 1, 0, 7, 0, 5, 2}},
};

struct AnalogFunction {
    const char* name;   // up to 16 characters
    std::uint8_t types; // measuring 1, control 2, watching 4, deciding 8, step 0x10
};

// In the order of the channel's function byte.
const AnalogFunction AnalogFunctions[] = {
    {"Master", 0x0A},     {"Master, step", 0x1A},     {"Slave", 0x02},     {"Slave, step", 0x12},
    {"Regulating", 0x02}, {"Regulating, step", 0x12}, {"Boss", 0x0A},      {"Boss, step", 0x1A},
    {"Watching", 0x04},   {"Watching, step", 0x14},   {"Measuring", 0x01}, {"None", 0x00},
};

const char* const BinaryInputFunctions[] = {"None",          "Program start", "Program stop",
                                            "Program pause", "Alarm",         "Door switch"};

struct RelayFunction {
    std::uint8_t programFunction;
    const char* name; // zero-terminated in the reply
};

const RelayFunction RelayFunctions[] = {
    {RelayNone, "None"},
    {RelaySegments, "Segments"},
    {RelayBands, "Bands"},
    {RelayServo, "Servo"},
    {RelayWatching, "Watching"},
    {RelayCooler, "Cooler"},
    {RelayProgramStop, "Program stop"},
    {RelayNone, "Alarm"},
    {RelayNone, "Program running"},
};

const char* const AnalogOutputFunctions[] = {"None", "Control output", "Retransmission", "Set point"};

template <class T, std::size_t N> constexpr std::uint8_t CountOf(const T (&)[N]) noexcept {
    return static_cast<std::uint8_t>(N);
}

using Bytes = std::vector<std::uint8_t>;

struct IoState {
    std::array<Bytes, AnalogInputs> analogInputs;                               // 32 bytes each
    std::array<std::array<Bytes, CalibrationPoints>, AnalogInputs> calibration; // 16 bytes each
    std::array<Bytes, BinaryInputs> binaryInputs;                               // 8 bytes each
    std::array<Bytes, Relays> relays;                                           // 16 bytes each
    std::array<Bytes, AnalogOutputs> analogOutputs;                             // 8 bytes each
    Bytes controlSettings;                                                      // 16 bytes
    std::array<Bytes, Groups> groups;                                           // 128 bytes each

    // The live variables between two readings.
    std::uint8_t passes = 0;
    bool primed = false; // previous holds a reading
    std::array<double, Dimensions> previous{}, integral{};
    SimClock::clock::time_point lastReading{};

    explicit IoState(K40Device& device) {
        const std::uint32_t now = device.DeviceTime();
        const std::uint32_t day = 86400;

        // Two temperature channels controlling, one watching, one measuring.
        const std::uint8_t functions[AnalogInputs] = {0, 2, 8, 10};
        const std::uint8_t sensors[AnalogInputs] = {3, 0, 0, 7};
        for (std::size_t i = 0; i < AnalogInputs; ++i) {
            const auto& sensor = Sensors[sensors[i]];
            Writer w = device.ReplyOf(32);
            w.u8(2, i == 0 ? 0x03 : 0x00) // thermocouple checks on the first channel
                .u8(3, functions[i])
                .u8(4, AnalogFunctions[functions[i]].types)
                .u8(5, static_cast<std::uint8_t>(i < 2 ? i : 0))
                .u8(6, 1)
                .u8(7, i < 3 ? 1 : 0)
                .i16(8, 200)
                .u8(10, sensors[i])
                .u8(11, sensor.conversion)
                .i16(12, 0)
                .i16(14, 0)
                .i16(16, sensor.min)
                .i16(18, sensor.max)
                .i16(20, static_cast<std::int16_t>(std::max<int>(sensor.min, 0)))
                .i16(22, static_cast<std::int16_t>(std::min<int>(sensor.max, 1200)))
                .i16(24, sensor.min)
                .i16(26, sensor.max)
                .u32(28, now - 20 * day);
            analogInputs[i] = w.take();
            for (std::size_t p = 0; p < CalibrationPoints; ++p) {
                Writer c = device.ReplyOf(16);
                c.u8(1, p < 2 ? 1 : 0)
                    .u8(2, static_cast<std::uint8_t>(i))
                    .u8(3, static_cast<std::uint8_t>(p))
                    .u32(4, std::bit_cast<std::uint32_t>(p < 2 ? 0.125f * static_cast<float>(i + 1) : 0.0f))
                    .u32(8, std::bit_cast<std::uint32_t>(p == 0 ? 0.0f : 100.0f * static_cast<float>(p)))
                    .u32(12, now - 90 * day);
                calibration[i][p] = c.take();
            }
        }
        for (std::size_t i = 0; i < BinaryInputs; ++i) {
            Writer w = device.ReplyOf(8);
            w.u8(2, static_cast<std::uint8_t>(i < 2 ? i + 1 : 0)).u8(3, 0);
            binaryInputs[i] = w.take();
        }
        // Relay 0 signals the running program, 1 heats by the bands, 2 cools,
        // 3 follows the segments; the others are free.
        const std::uint8_t relayFunctions[Relays] = {8, 2, 5, 1, 0, 0, 0, 0};
        for (std::size_t i = 0; i < Relays; ++i) {
            const auto& f = RelayFunctions[relayFunctions[i]];
            Writer w = device.ReplyOf(16);
            w.u8(2, 0)
                .u8(3, relayFunctions[i])
                .u8(4, f.programFunction)
                .u8(5, 0)
                .u8(6, i == 1 ? 1 : 0)
                .u8(7, 0)
                .i16(8, static_cast<std::int16_t>(
                            f.programFunction == RelayBands || f.programFunction == RelayCooler ? 5 : 0))
                .u32(12, now - 20 * day);
            relays[i] = w.take();
        }
        for (std::size_t i = 0; i < AnalogOutputs; ++i) {
            Writer w = device.ReplyOf(8);
            w.u8(2, static_cast<std::uint8_t>(i == 0 ? 1 : (i == 1 ? 2 : 0)))
                .u8(3, 0)
                .u8(4, static_cast<std::uint8_t>(i));
            analogOutputs[i] = w.take();
        }

        // Three groups in use, the first active, two dimensions each.
        Writer s = device.ReplyOf(16);
        s.u8(1, 3).u8(2, 0).u8(3, 2).u32(12, now - 10 * day);
        controlSettings = s.take();
        for (std::size_t g = 0; g < Groups; ++g) {
            Writer w = device.ReplyOf(128);
            w.u8(1, static_cast<std::uint8_t>(30 + 10 * g))
                .u8(2, 2)
                .u8(3, static_cast<std::uint8_t>(g))
                .u32(12, now - 10 * day);
            for (std::size_t d = 0; d < Dimensions; ++d) {
                const std::size_t at = GroupFirstDimension + d * DimensionSize;
                w.u8(at + 0, static_cast<std::uint8_t>(20 + g))        // time constant
                    .u8(at + 1, static_cast<std::uint8_t>(40 + 5 * d)) // proportional
                    .u8(at + 2, static_cast<std::uint8_t>(5 + d))      // derivative
                    .u8(at + 3, static_cast<std::uint8_t>(60 + g))     // integration
                    .u8(at + 4, 10)                                    // delay on rise
                    .u8(at + 5, 5)                                     // PID
                    .i16(at + 6, 30)                                   // allowed deviation
                    .i16(at + 8, 2)                                    // its hysteresis
                    .i16(at + 10, 600);                                // delay on fall
            }
            groups[g] = w.take();
        }
        lastReading = device.Clock().Now();
    }
};

// ---- helpers ----

std::uint8_t IndexOf(const Request& request, std::size_t at = 0) {
    return request.payload.size() > at ? request.payload[at] : 0xFF;
}

// A stored block with the status at 0 (and what the caller adds).
Reply Stored(const Bytes& bytes, std::uint8_t status = status::Ok) {
    Bytes reply = bytes;
    reply[0] = status;
    return reply;
}

// The request as written, or nothing when it is shorter than its record.
bool Complete(const Request& request, std::size_t size) {
    return request.payload.size() >= size;
}

void Stamp(K40Device& device, Bytes& block, std::size_t at) {
    Writer w = device.ReplyOf(4);
    w.u32(0, device.DeviceTime());
    std::copy_n(w.view().begin(), 4, block.begin() + static_cast<std::ptrdiff_t>(at));
}

void CopyRange(const Request& request, Bytes& block, std::size_t from, std::size_t to) {
    std::copy(request.payload.begin() + static_cast<std::ptrdiff_t>(from),
              request.payload.begin() + static_cast<std::ptrdiff_t>(to),
              block.begin() + static_cast<std::ptrdiff_t>(from));
}

// ---- the lists ----

Reply Count(const K40Device& device, std::size_t size, std::uint8_t count) {
    return device.ReplyOf(size).u8(0, count).u8(1, status::IndexOutOfRange).take();
}

Reply SensorEntry(const K40Device& device, const Request& request) {
    const std::uint8_t i = IndexOf(request);
    if (i == 0xFF) return Count(device, 32, CountOf(Sensors));
    Writer w = device.ReplyOf(32);
    w.u8(0, i);
    if (i >= CountOf(Sensors)) return w.u8(1, status::IndexOutOfRange).take();
    const auto& s = Sensors[i];
    return w.text(2, 17, s.name).u8(19, s.conversion).i16(20, s.min).i16(22, s.max).bytes(24, s.table).take();
}

// Input functions: index, status, name (16), reserved, (analog) the types.
Reply AnalogFunctionEntry(const K40Device& device, const Request& request) {
    const std::uint8_t i = IndexOf(request);
    if (i == 0xFF) return Count(device, 20, CountOf(AnalogFunctions));
    Writer w = device.ReplyOf(20);
    w.u8(0, i);
    if (i >= CountOf(AnalogFunctions)) return w.u8(1, status::IndexOutOfRange).take();
    return w.text(2, 16, AnalogFunctions[i].name).u8(19, AnalogFunctions[i].types).take();
}

Reply BinaryFunctionEntry(const K40Device& device, const Request& request) {
    const std::uint8_t i = IndexOf(request);
    if (i == 0xFF) return Count(device, 19, CountOf(BinaryInputFunctions));
    Writer w = device.ReplyOf(19);
    w.u8(0, i);
    if (i >= CountOf(BinaryInputFunctions)) return w.u8(1, status::IndexOutOfRange).take();
    return w.text(2, 16, BinaryInputFunctions[i]).take();
}

// Output functions have no status byte: an index past the list is echoed as 0xFF.
Reply RelayFunctionEntry(const K40Device& device, const Request& request) {
    const std::uint8_t i = IndexOf(request);
    if (i == 0xFF) return Count(device, 19, CountOf(RelayFunctions));
    Writer w = device.ReplyOf(19);
    if (i >= CountOf(RelayFunctions)) return w.u8(0, 0xFF).take();
    return w.u8(0, i).u8(1, RelayFunctions[i].programFunction).text(2, 17, RelayFunctions[i].name).take();
}

Reply AnalogOutputFunctionEntry(const K40Device& device, const Request& request) {
    const std::uint8_t i = IndexOf(request);
    if (i == 0xFF) return Count(device, 18, CountOf(AnalogOutputFunctions));
    Writer w = device.ReplyOf(18);
    if (i >= CountOf(AnalogOutputFunctions)) return w.u8(0, 0xFF).take();
    return w.u8(0, i).text(1, 17, AnalogOutputFunctions[i]).take();
}

// ---- channel settings ----

// A channel's block with its status and number, or an out-of-range answer
// that echoes the number.
template <std::size_t N>
Reply ChannelRead(const K40Device& device, const std::array<Bytes, N>& channels, std::size_t size,
                  const Request& request) {
    const std::uint8_t ch = IndexOf(request);
    if (ch >= N) return device.ReplyOf(size).u8(0, status::IndexOutOfRange).u8(1, ch).take();
    Bytes reply = channels[ch];
    reply[0] = status::Ok;
    reply[1] = ch;
    return reply;
}

// The checks every channel write makes: complete, an existing channel, the
// access level. Ok, or the status to answer.
std::uint8_t ChannelWriteCheck(K40Device& device, const Request& request, std::size_t size,
                               std::size_t channels) {
    if (!Complete(request, size)) return status::IncorrectOperation;
    if (request.payload[1] >= channels) return status::IndexOutOfRange;
    return device.Require(LevelTechnology);
}

Reply AnalogInputWrite(K40Device& device, IoState& s, const Request& request) {
    if (const auto e = ChannelWriteCheck(device, request, 32, AnalogInputs)) return K40Device::StatusReply(e);
    const auto& p = request.payload;
    if (p[3] >= CountOf(AnalogFunctions) || p[10] >= CountOf(Sensors) || p[11] > ConvertLast)
        return K40Device::StatusReply(status::IncorrectOperation);
    Bytes& block = s.analogInputs[p[1]];
    CopyRange(request, block, 2, 28);
    block[2] &= 0x03; // two flags, the other bits stay clear
    Stamp(device, block, 28);
    return K40Device::StatusReply(status::Ok);
}

Reply CalibrationRead(const K40Device& device, const IoState& s, const Request& request) {
    const std::uint8_t ch = IndexOf(request, 0), point = IndexOf(request, 1);
    if (ch >= AnalogInputs || point >= CalibrationPoints)
        return device.ReplyOf(16).u8(0, status::IndexOutOfRange).u8(2, ch).u8(3, point).take();
    return Stored(s.calibration[ch][point]);
}

Reply CalibrationWrite(K40Device& device, IoState& s, const Request& request) {
    if (!Complete(request, 16)) return K40Device::StatusReply(status::IncorrectOperation);
    const auto& p = request.payload;
    if (p[2] >= AnalogInputs || p[3] >= CalibrationPoints)
        return K40Device::StatusReply(status::IndexOutOfRange);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    Bytes& block = s.calibration[p[2]][p[3]];
    CopyRange(request, block, 1, 12);
    Stamp(device, block, 12);
    return K40Device::StatusReply(status::Ok);
}

Reply BinaryInputWrite(K40Device& device, IoState& s, const Request& request) {
    if (const auto e = ChannelWriteCheck(device, request, 8, BinaryInputs)) return K40Device::StatusReply(e);
    const auto& p = request.payload;
    if (p[2] >= CountOf(BinaryInputFunctions) || p[3] > 1)
        return K40Device::StatusReply(status::IncorrectOperation);
    CopyRange(request, s.binaryInputs[p[1]], 2, 4);
    return K40Device::StatusReply(status::Ok);
}

Reply RelayWrite(K40Device& device, IoState& s, const Request& request) {
    if (const auto e = ChannelWriteCheck(device, request, 16, Relays)) return K40Device::StatusReply(e);
    const auto& p = request.payload;
    if (p[3] >= CountOf(RelayFunctions) || p[4] > RelayProgramStop || p[5] > 1)
        return K40Device::StatusReply(status::IncorrectOperation);
    Bytes& block = s.relays[p[1]];
    CopyRange(request, block, 2, 10);
    Stamp(device, block, 12);
    return K40Device::StatusReply(status::Ok);
}

Reply AnalogOutputWrite(K40Device& device, IoState& s, const Request& request) {
    if (const auto e = ChannelWriteCheck(device, request, 8, AnalogOutputs)) return K40Device::StatusReply(e);
    const auto& p = request.payload;
    if (p[2] >= CountOf(AnalogOutputFunctions) || p[3] > 1 || p[4] >= AnalogInputs)
        return K40Device::StatusReply(status::IncorrectOperation);
    CopyRange(request, s.analogOutputs[p[1]], 2, 5);
    return K40Device::StatusReply(status::Ok);
}

// ---- control parameters ----

Reply ControlSettingsWrite(K40Device& device, IoState& s, const Request& request) {
    if (!Complete(request, 16)) return K40Device::StatusReply(status::IncorrectOperation);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    const auto& p = request.payload;
    if (p[1] < 1 || p[1] > Groups || p[2] >= p[1] || p[3] < 1 || p[3] > Dimensions)
        return K40Device::StatusReply(status::IncorrectOperation);
    CopyRange(request, s.controlSettings, 1, 4);
    Stamp(device, s.controlSettings, 12);
    return K40Device::StatusReply(status::Ok);
}

Reply GroupRead(const K40Device& device, const IoState& s, const Request& request) {
    const std::uint8_t g = IndexOf(request);
    if (g >= Groups) return device.ReplyOf(128).u8(0, status::IndexOutOfRange).u8(3, g).take();
    return Stored(s.groups[g]);
}

// Only the dimensions in use are taken; the device keeps its others.
Reply GroupWrite(K40Device& device, IoState& s, const Request& request) {
    if (!Complete(request, 128)) return K40Device::StatusReply(status::IncorrectOperation);
    const auto& p = request.payload;
    if (p[3] >= Groups) return K40Device::StatusReply(status::IndexOutOfRange);
    if (const auto denied = device.Require(LevelTechnology)) return K40Device::StatusReply(denied);
    const std::size_t inUse = p[2];
    if (inUse > Dimensions || p[1] == 0) return K40Device::StatusReply(status::IncorrectOperation);
    for (std::size_t d = 0; d < inUse; ++d) {
        const std::size_t at = GroupFirstDimension + d * DimensionSize;
        if (p[at] == 0 || p[at] > 250 || p[at + 1] == 0 || p[at + 1] > 250 || p[at + 5] >= 7)
            return K40Device::StatusReply(status::IncorrectOperation);
    }
    Bytes& block = s.groups[p[3]];
    CopyRange(request, block, 1, 3);
    CopyRange(request, block, GroupFirstDimension, GroupFirstDimension + inUse * DimensionSize);
    Stamp(device, block, 12);
    return K40Device::StatusReply(status::Ok);
}

// ---- what moves while a program runs ----

struct Band {
    bool present = false;
    double measured = 0, target = 0; // in units
    std::int16_t rawMeasured = 0, rawTarget = 0;
};

std::array<Band, Dimensions> Bands(K40Device& device, const ProcessSnapshot& process) {
    std::array<Band, Dimensions> bands{};
    const auto& setup = device.Setup().process.bands;
    for (std::size_t i = 0; i < Dimensions && i < setup.size() && i < process.measured.size(); ++i) {
        const double scale = std::pow(10.0, setup[i].decimals);
        auto& b = bands[i];
        b.present = setup[i].active;
        b.rawMeasured = process.measured[i];
        b.rawTarget = process.running ? setup[i].target : setup[i].idle;
        b.measured = b.rawMeasured / scale;
        b.target = b.rawTarget / scale;
    }
    return bands;
}

Reply ActualStates(K40Device& device, const IoState& s) {
    const ProcessSnapshot process = device.Process();
    const auto bands = Bands(device, process);
    std::uint8_t relays = 0;
    if (process.running) {
        const double deviation = bands[0].target - bands[0].measured; // > 0: below the target
        for (std::size_t i = 0; i < Relays; ++i) {
            const std::uint8_t function = s.relays[i][3];
            bool on = false;
            switch (s.relays[i][4]) {
            case RelaySegments:
                on = process.stage % 2 == 0;
                break;
            case RelayBands:
            case RelayServo:
                on = deviation > 0.5;
                break;
            case RelayCooler:
                on = deviation < -0.5;
                break;
            case RelayWatching:
                on = std::abs(deviation) > 20;
                break;
            default:
                on = function == 8; // "program running"
            }
            if (on) relays = static_cast<std::uint8_t>(relays | (1u << i));
        }
    }
    Writer w = device.ReplyOf(6);
    w.u8(0, status::Ok).u8(1, relays);
    for (std::size_t i = 0; i < AnalogOutputs; ++i) {
        // A control output drives in proportion to how far its band is from the target.
        const std::size_t input = std::min<std::size_t>(s.analogOutputs[i][4], Dimensions - 1);
        const auto& b = bands[input];
        double level = 0;
        if (process.running && b.present && s.analogOutputs[i][2] != 0) {
            const double span = std::max(1.0, std::abs(b.target));
            level = std::clamp((b.target - b.measured) / span * 4 * 255, 0.0, 255.0);
        }
        w.u8(2 + i, static_cast<std::uint8_t>(std::lround(level)));
    }
    return w.take();
}

Reply Variables(K40Device& device, IoState& s) {
    const ProcessSnapshot process = device.Process();
    const auto bands = Bands(device, process);
    const auto now = device.Clock().Now();
    const double dt = std::max(1e-3, std::chrono::duration<double>(now - s.lastReading).count());
    s.lastReading = now;
    if (process.running) ++s.passes;

    // The cabinet's own temperature, drifting slowly around 23.4 degrees.
    const double seconds = static_cast<double>(device.DeviceTime() % 3600);
    const double ambient = 23.4 + 0.6 * std::sin(seconds / 3600.0 * 2 * 3.14159265358979);
    const std::uint8_t group =
        std::min<std::uint8_t>(s.controlSettings[2], static_cast<std::uint8_t>(Groups - 1));
    const Reader constants(s.groups[group], device.Order());
    const std::uint32_t stageLength = device.Setup().process.stageSeconds;

    if (!s.primed) {
        for (std::size_t i = 0; i < Dimensions; ++i)
            s.previous[i] = bands[i].measured;
        s.primed = true;
    }

    Writer w = device.ReplyOf(127);
    w.u8(0, s.passes)
        .i16(1, static_cast<std::int16_t>(std::lround(ambient * 10)))
        .u32(3, std::bit_cast<std::uint32_t>(static_cast<float>(ambient)));
    for (std::size_t i = 0; i < Dimensions; ++i) {
        const auto& b = bands[i];
        const std::size_t at = GroupFirstDimension + i * DimensionSize;
        const double kp = constants.u8(at + 1) / 10.0, kd = constants.u8(at + 2),
                     ti = std::max<int>(1, constants.u8(at + 3));
        const double error = b.present ? b.target - b.measured : 0.0;
        const double previous = s.previous[i];
        if (process.running && b.present)
            s.integral[i] += error * dt / ti;
        else
            s.integral[i] = 0;
        const double proportional = kp * error;
        const double derivation = b.present ? kd * (previous - b.measured) / dt : 0.0;
        std::uint8_t phase = PhaseHoldEndless;
        if (process.running && b.present)
            phase =
                error > 1 ? PhaseRiseControlled : (error < -1 ? PhaseFallControlled : PhaseHoldControlled);
        const bool outside = b.present && std::abs(error) * 10 > constants.i16(at + 6);

        auto f32 = [&w](std::size_t offset, double v) {
            w.u32(offset, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        };
        w.i16(7 + 2 * i, b.present ? b.rawTarget : 0).i16(15 + 2 * i, b.present ? b.rawMeasured : 0);
        f32(23 + 4 * i, b.measured);
        f32(39 + 4 * i, proportional);
        f32(55 + 4 * i, derivation);
        f32(71 + 4 * i, s.integral[i]);
        f32(87 + 4 * i, previous);
        w.u8(103 + i, phase);
        const std::uint32_t inStage = process.running ? process.stageSeconds : 0;
        w.i16(107 + 5 * i, static_cast<std::int16_t>(std::min<std::uint32_t>(inStage, 32767)))
            .i16(107 + 5 * i + 2,
                 static_cast<std::int16_t>(
                     process.running
                         ? std::min<std::uint32_t>(stageLength - std::min(stageLength, inStage), 32767)
                         : 0))
            .u8(107 + 5 * i + 4, outside && process.running ? 1 : 0);
        s.previous[i] = b.measured;
    }
    return w.take();
}

} // namespace

void InstallK40IoArea(K40Device& device) {
    auto s = std::make_shared<IoState>(device);
    K40Device* d = &device;

    device.Command(0x20, [s](const Request&) { return Stored(s->controlSettings); });
    device.Command(0x21, [d, s](const Request& r) { return ControlSettingsWrite(*d, *s, r); });
    device.Command(0x22, [d, s](const Request&) { return Variables(*d, *s); });
    device.Command(0x26, [d, s](const Request& r) { return GroupRead(*d, *s, r); });
    device.Command(0x27, [d, s](const Request& r) { return GroupWrite(*d, *s, r); });

    device.Command(0x30, [d](const Request& r) { return SensorEntry(*d, r); });
    device.Command(0x32, [d, s](const Request& r) { return ChannelRead(*d, s->analogInputs, 32, r); });
    device.Command(0x33, [d, s](const Request& r) { return AnalogInputWrite(*d, *s, r); });
    device.Command(0x34, [d, s](const Request& r) { return CalibrationRead(*d, *s, r); });
    device.Command(0x35, [d, s](const Request& r) { return CalibrationWrite(*d, *s, r); });
    device.Command(0x36, [d](const Request& r) { return AnalogFunctionEntry(*d, r); });
    device.Command(0x38, [d, s](const Request& r) { return ChannelRead(*d, s->binaryInputs, 8, r); });
    device.Command(0x39, [d, s](const Request& r) { return BinaryInputWrite(*d, *s, r); });
    device.Command(0x3A, [d](const Request& r) { return BinaryFunctionEntry(*d, r); });
    device.Command(0x40, [d, s](const Request& r) { return ChannelRead(*d, s->relays, 16, r); });
    device.Command(0x41, [d, s](const Request& r) { return RelayWrite(*d, *s, r); });
    device.Command(0x42, [d](const Request& r) { return RelayFunctionEntry(*d, r); });
    device.Command(0x47, [d, s](const Request&) { return ActualStates(*d, *s); });
    device.Command(0x48, [d, s](const Request& r) { return ChannelRead(*d, s->analogOutputs, 8, r); });
    device.Command(0x49, [d, s](const Request& r) { return AnalogOutputWrite(*d, *s, r); });
    device.Command(0x4A, [d](const Request& r) { return AnalogOutputFunctionEntry(*d, r); });
}

} // namespace ctlrsim

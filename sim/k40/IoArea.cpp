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

// Keeps the channels, calibration points and control groups as byte blocks in stores that the
// device creates, fills them with a plausible plant, and ties them to command codes. Reads and
// writes of those blocks go through the stores with the rules set at installation. Two replies,
// the output states and the live control variables, are instead worked out at each request from
// the common process and the blocks. All handlers share one IoState, so an accepted write to a
// relay, output or group shows in the next calculated reply.
constexpr std::uint8_t LevelTechnology = 3;

constexpr std::size_t AnalogInputs = 4, BinaryInputs = 4, Relays = 8, AnalogOutputs = 4;
constexpr std::size_t CalibrationPoints = 8;
constexpr std::size_t Groups = 5, Dimensions = 4;
// Dimension d of a group starts at 16 + 28 * d, and four of them fill the 128-byte block exactly:
// 16 + 4 * 28 = 128. Seeding, checking, writing and the controller calculation all use this
// layout.
constexpr std::size_t GroupFirstDimension = 16, DimensionSize = 28;

// Conversion kinds of a sensor or channel (0 none .. 4 by table).
constexpr std::uint8_t ConvertLinear = 1, ConvertByTable = 4, ConvertLast = 4;

// Relay program functions.
enum : std::uint8_t {
    // These values are sent and stored as byte 4 of a relay, so a new entry in the middle would
    // change the meaning of the stored bytes.
    RelayNone,
    RelaySegments,
    RelayBands,
    RelayServo,
    RelayWatching,
    RelayCooler,
    // Must remain the last entry, since a relay write accepts everything up to this value.
    RelayProgramStop
};

// Phases of a step, as the live variables report them.
enum : std::uint8_t {
    PhaseFallControlled = 1,
    // Also reported at rest and for a dimension without an active band.
    PhaseHoldEndless = 2,
    PhaseHoldControlled = 3,
    PhaseRiseControlled = 5
};

struct Sensor {
    const char* name; // up to 17 characters
    std::uint8_t conversion;
    std::int16_t min, max;
    // Sent unchanged as the last eight bytes of the 32-byte list entry.
    std::array<std::uint8_t, 8>
        table; // type, table, unipolar, gain, calibration, resistance, conversion, decimals
};

// The position in this table is the sensor number a channel keeps in byte 10, so reordering would
// give existing channels another sensor.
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
    // A bit set: 0x1A is 0x10 + 8 + 2, a step channel that decides and controls.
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

// Links a device function, known by its position in the table, to the function a program can give
// the relay.
struct RelayFunction {
    std::uint8_t programFunction;
    const char* name; // zero-terminated in the reply
};

// Several device functions share RelayNone, because a program cannot choose them. The last entry
// has index 8, which ActualStates tests by number, so an entry inserted before it would break that
// test.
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

// Takes the length from the array type, so the range checks follow the tables. The result is one
// byte and index 0xFF asks for the count, so a table has to stay below 255 entries.
template <class T, std::size_t N> constexpr std::uint8_t CountOf(const T (&)[N]) noexcept {
    return static_cast<std::uint8_t>(N);
}

// The channels, calibration points and control groups, as the device keeps
// them; the live variables between two readings.
struct IoState {
    // The stores are created by the device and only referred to here, so the state is of no use
    // without its device.
    ChannelStore& analogInputs;     // 0x32/0x33
    RecordStore& calibration;       // 0x34/0x35, by channel and point
    ChannelStore& binaryInputs;     // 0x38/0x39
    ChannelStore& relays;           // 0x40/0x41
    ChannelStore& analogOutputs;    // 0x48/0x49
    SettingsBlock& controlSettings; // 0x20/0x21
    ChannelStore& groups;           // 0x26/0x27

    // Counts the readings of the variables while a program runs and wraps from 255 to 0.
    std::uint8_t passes = 0;
    bool primed = false; // previous holds a reading
    // Per dimension, in units: the measured value at the last reading, and the integral part
    // summed up so far.
    std::array<double, Dimensions> previous{}, integral{};
    SimClock::clock::time_point lastReading{};

    // Creates the stores in the order of the members and then fills them, so that every channel
    // can be read before the first write.
    explicit IoState(K40Device& device)
        : analogInputs(device.Add<ChannelStore>(32, static_cast<std::uint8_t>(AnalogInputs), 1)),
          calibration(device.Add<RecordStore>(16)),
          binaryInputs(device.Add<ChannelStore>(8, static_cast<std::uint8_t>(BinaryInputs), 1)),
          relays(device.Add<ChannelStore>(16, static_cast<std::uint8_t>(Relays), 1)),
          analogOutputs(device.Add<ChannelStore>(8, static_cast<std::uint8_t>(AnalogOutputs), 1)),
          controlSettings(device.Add<SettingsBlock>(16)),
          groups(device.Add<ChannelStore>(128, static_cast<std::uint8_t>(Groups), 3)) {
        calibration.Axis(static_cast<std::uint8_t>(AnalogInputs), 2, 0)
            .Axis(static_cast<std::uint8_t>(CalibrationPoints), 3, 1);
        // Taken once, so that all the times of change below are measured from the same moment.
        const std::uint32_t now = device.DeviceTime();
        const std::uint32_t day = 86400;

        // Two temperature channels controlling, one watching, one measuring.
        const std::uint8_t functions[AnalogInputs] = {0, 2, 8, 10};
        // Indexes into Sensors: a thermocouple K on channel 0, Pt100 on 1 and 2, and a current
        // input on 3.
        const std::uint8_t sensors[AnalogInputs] = {3, 0, 0, 7};
        for (std::uint8_t i = 0; i < AnalogInputs; ++i) {
            const auto& sensor = Sensors[sensors[i]];
            // The types and conversion are copied from the tables so that they agree with the
            // chosen function and sensor. Bytes 20 and 22 hold the sensor's range cut to 0 to
            // 1200: the thermocouple's -200 to 1370 becomes 0 to 1200, the Pt100's -200 to 850
            // becomes 0 to 850.
            analogInputs.Put({i}, device.ReplyOf(32)
                                      .u8(2, i == 0 ? 0x03 : 0x00) // thermocouple checks on the first channel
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
                                      .u32(28, now - 20 * day));
            // Only points 0 and 1 are marked in byte 1 and carry a value, 0.125 times the channel
            // number plus one, so 0.375 on channel 2. Floats are written as their 32-bit patterns,
            // which lets them follow the same byte order as the integers.
            for (std::uint8_t p = 0; p < CalibrationPoints; ++p)
                calibration.Put(
                    {i, p},
                    device.ReplyOf(16)
                        .u8(1, p < 2 ? 1 : 0)
                        .u8(2, i)
                        .u8(3, p)
                        .u32(4,
                             std::bit_cast<std::uint32_t>(p < 2 ? 0.125f * static_cast<float>(i + 1) : 0.0f))
                        .u32(8, std::bit_cast<std::uint32_t>(p == 0 ? 0.0f : 100.0f * static_cast<float>(p)))
                        .u32(12, now - 90 * day));
        }
        // The first two inputs start and stop the program, functions 1 and 2; the others have
        // none.
        for (std::uint8_t i = 0; i < BinaryInputs; ++i)
            binaryInputs.Put({i},
                             device.ReplyOf(8).u8(2, static_cast<std::uint8_t>(i < 2 ? i + 1 : 0)).u8(3, 0));
        // Relay 0 signals the running program, 1 heats by the bands, 2 cools,
        // 3 follows the segments; the others are free.
        const std::uint8_t relayFunctions[Relays] = {8, 2, 5, 1, 0, 0, 0, 0};
        // Byte 3 holds the table index and byte 4 the program function belonging to it. Relay 0
        // has index 8 and thus RelayNone in byte 4, while relay 1 has index 2 and RelayBands.
        for (std::uint8_t i = 0; i < Relays; ++i) {
            const auto& f = RelayFunctions[relayFunctions[i]];
            relays.Put(
                {i},
                device.ReplyOf(16)
                    .u8(2, 0)
                    .u8(3, relayFunctions[i])
                    .u8(4, f.programFunction)
                    .u8(5, 0)
                    .u8(6, i == 1 ? 1 : 0)
                    .u8(7, 0)
                    .i16(8, static_cast<std::int16_t>(
                                f.programFunction == RelayBands || f.programFunction == RelayCooler ? 5 : 0))
                    .u32(12, now - 20 * day));
        }
        // Byte 4 names the input whose band the output follows, here the one with its own number.
        for (std::uint8_t i = 0; i < AnalogOutputs; ++i)
            analogOutputs.Put({i}, device.ReplyOf(8)
                                       .u8(2, static_cast<std::uint8_t>(i == 0 ? 1 : (i == 1 ? 2 : 0)))
                                       .u8(3, 0)
                                       .u8(4, i));

        // Three groups in use, the first active, two dimensions each.
        controlSettings.Put({}, device.ReplyOf(16).u8(1, 3).u8(2, 0).u8(3, 2).u32(12, now - 10 * day));
        for (std::uint8_t g = 0; g < Groups; ++g) {
            Writer w = device.ReplyOf(128);
            w.u8(1, static_cast<std::uint8_t>(30 + 10 * g)).u8(2, 2).u8(3, g).u32(12, now - 10 * day);
            // All four dimensions get constants although two are in use. A later write fills only
            // the dimensions it uses, so the others need usable values from the start.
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
            groups.Put({g}, std::move(w));
        }
        // Without this the first reading would take its time step from the clock's epoch instead
        // of from the start of the device.
        lastReading = device.Clock().Now();
    }
};

// ---- what moves while a program runs ----

struct Band {
    // Stays false for a dimension the process has no band for, and for a band that is not active.
    bool present = false;
    double measured = 0, target = 0; // in units
    std::int16_t rawMeasured = 0, rawTarget = 0;
};

// Converts the process values of each dimension into units, keeping the raw ones for the integer
// fields. The loop ends at the shortest of the three lengths, and dimensions beyond it stay absent
// with zeros.
std::array<Band, Dimensions> Bands(K40Device& device, const ProcessSnapshot& process) {
    std::array<Band, Dimensions> bands{};
    const auto& setup = device.Setup().process.bands;
    for (std::size_t i = 0; i < Dimensions && i < setup.size() && i < process.measured.size(); ++i) {
        // With one decimal the scale is 10, so a raw 234 becomes 23.4.
        const double scale = std::pow(10.0, setup[i].decimals);
        auto& b = bands[i];
        b.present = setup[i].active;
        b.rawMeasured = process.measured[i];
        // At rest the target is the band's idle value, not the program's goal.
        b.rawTarget = process.running ? setup[i].target : setup[i].idle;
        b.measured = b.rawMeasured / scale;
        b.target = b.rawTarget / scale;
    }
    return bands;
}

// One process snapshot serves the relays and the outputs, so both describe the same moment. The
// reply is a status byte, one bit per relay and four output levels; at rest all relays are off and
// all levels zero.
Reply ActualStates(K40Device& device, const IoState& s) {
    const ProcessSnapshot process = device.Process();
    const auto bands = Bands(device, process);
    std::uint8_t relays = 0;
    if (process.running) {
        // All relays go by the first band. If the process has none, the deviation is 0 and the
        // heating, cooling and watching relays stay off.
        const double deviation = bands[0].target - bands[0].measured; // > 0: below the target
        for (std::size_t i = 0; i < Relays; ++i) {
            const std::uint8_t function = s.relays.At(static_cast<std::uint8_t>(i))[3];
            bool on = false;
            switch (s.relays.At(static_cast<std::uint8_t>(i))[4]) {
            case RelaySegments:
                // On in stages 0, 2, 4 and so on.
                on = process.stage % 2 == 0;
                break;
            case RelayBands:
            case RelayServo:
                // Together with the cooler's limit this leaves a dead zone of half a unit either
                // way: at 99.7 with a target of 100, neither heating nor cooling is on.
                on = deviation > 0.5;
                break;
            case RelayCooler:
                on = deviation < -0.5;
                break;
            case RelayWatching:
                on = std::abs(deviation) > 20;
                break;
            default:
                // Relays without a program function and those for the program stop both end up
                // here, and are on only if their device function is index 8.
                on = function == 8; // "program running"
            }
            if (on) relays = static_cast<std::uint8_t>(relays | (1u << i));
        }
    }
    Writer w = device.ReplyOf(6);
    w.u8(0, status::Ok).u8(1, relays);
    for (std::size_t i = 0; i < AnalogOutputs; ++i) {
        // A control output drives in proportion to how far its band is from the target.
        const std::size_t input =
            std::min<std::size_t>(s.analogOutputs.At(static_cast<std::uint8_t>(i))[4], Dimensions - 1);
        const auto& b = bands[input];
        double level = 0;
        // Any function other than none drives the output while the program runs.
        if (process.running && b.present && s.analogOutputs.At(static_cast<std::uint8_t>(i))[2] != 0) {
            // At least 1, so that a target at or near zero does not divide by zero.
            const double span = std::max(1.0, std::abs(b.target));
            // Full drive is reached a quarter of the target below it, and at or above a positive
            // target the level is 0. For a target of 400 and a measured 350 it is 50 / 400 * 4 *
            // 255 = 127.5, sent as 128.
            level = std::clamp((b.target - b.measured) / span * 4 * 255, 0.0, 255.0);
        }
        w.u8(2 + i, static_cast<std::uint8_t>(std::lround(level)));
    }
    return w.take();
}

// Calculates a PID reading for each dimension from the time and the measured value of the previous
// request. Reading therefore changes the state: every request moves the time base, the previous
// values and the integral, and two clients asking in turn shorten each other's time step.
Reply Variables(K40Device& device, IoState& s) {
    const ProcessSnapshot process = device.Process();
    const auto bands = Bands(device, process);
    const auto now = device.Clock().Now();
    // The lower limit of a millisecond keeps the derivative finite when two requests come at the
    // same simulated time.
    const double dt = std::max(1e-3, std::chrono::duration<double>(now - s.lastReading).count());
    s.lastReading = now;
    if (process.running) ++s.passes;

    // The cabinet's own temperature, drifting slowly around 23.4 degrees.
    const double seconds = static_cast<double>(device.DeviceTime() % 3600);
    // Swings once an hour between 22.8 and 24.0 degrees.
    const double ambient = 23.4 + 0.6 * std::sin(seconds / 3600.0 * 2 * 3.14159265358979);
    const std::uint8_t group =
        std::min<std::uint8_t>(s.controlSettings.At()[2], static_cast<std::uint8_t>(Groups - 1));
    // Read from the stored block at each request, so new constants or another active group take
    // effect with the next reading.
    const Reader constants(s.groups.At(group), device.Order());
    const std::uint32_t stageLength = device.Setup().process.stageSeconds;

    // The first reading has nothing to compare with. Starting from zero, a measured 800 with a
    // derivative constant of 5 and a step of one second would give -4000; starting from the
    // measured value gives 0.
    if (!s.primed) {
        for (std::size_t i = 0; i < Dimensions; ++i)
            s.previous[i] = bands[i].measured;
        s.primed = true;
    }

    // The last dimension's five bytes of times and flag begin at 107 + 15 = 122, so the fields
    // fill all 127 bytes. Many of them are unaligned and have to go through the writer.
    Writer w = device.ReplyOf(127);
    w.u8(0, s.passes)
        .i16(1, static_cast<std::int16_t>(std::lround(ambient * 10)))
        .u32(3, std::bit_cast<std::uint32_t>(static_cast<float>(ambient)));
    for (std::size_t i = 0; i < Dimensions; ++i) {
        const auto& b = bands[i];
        const std::size_t at = GroupFirstDimension + i * DimensionSize;
        // The proportional byte counts tenths, so 40 means 4.0. The check on group writes lets an
        // integration byte of 0 through, hence the minimum of 1 before the division.
        const double kp = constants.u8(at + 1) / 10.0, kd = constants.u8(at + 2),
                     ti = std::max<int>(1, constants.u8(at + 3));
        const double error = b.present ? b.target - b.measured : 0.0;
        // Copied before the end of the loop overwrites it, because both the derivative and the
        // reply need the old value.
        const double previous = s.previous[i];
        // An error of 10 over 6 seconds with an integration constant of 60 adds 1. At rest the sum
        // returns to zero, so a new program does not inherit the last one's integral.
        if (process.running && b.present)
            s.integral[i] += error * dt / ti;
        else
            s.integral[i] = 0;
        const double proportional = kp * error;
        // Works on the measured value rather than the error, so a jump of the target causes no
        // spike; a rising value gives a negative part.
        const double derivation = b.present ? kd * (previous - b.measured) / dt : 0.0;
        std::uint8_t phase = PhaseHoldEndless;
        // Within one unit of the target the phase is holding, beyond that it is rising or falling.
        if (process.running && b.present)
            phase =
                error > 1 ? PhaseRiseControlled : (error < -1 ? PhaseFallControlled : PhaseHoldControlled);
        // The allowed deviation counts tenths of a unit: with 30, an error of 3.2 gives 32 and is
        // outside, while 3.0 is still inside.
        const bool outside = b.present && std::abs(error) * 10 > constants.i16(at + 6);

        auto f32 = [&w](std::size_t offset, double v) {
            w.u32(offset, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        };
        // An absent dimension sends zeros here, even if an inactive band has raw values.
        w.i16(7 + 2 * i, b.present ? b.rawTarget : 0).i16(15 + 2 * i, b.present ? b.rawMeasured : 0);
        f32(23 + 4 * i, b.measured);
        f32(39 + 4 * i, proportional);
        f32(55 + 4 * i, derivation);
        f32(71 + 4 * i, s.integral[i]);
        f32(87 + 4 * i, previous);
        w.u8(103 + i, phase);
        const std::uint32_t inStage = process.running ? process.stageSeconds : 0;
        // Time elapsed in the stage and time remaining, each cut to what a signed 16-bit field
        // holds. The inner minimum stops the unsigned subtraction from wrapping: 640 seconds into
        // a stage of 600 leaves 0.
        w.i16(107 + 5 * i, static_cast<std::int16_t>(std::min<std::uint32_t>(inStage, 32767)))
            .i16(107 + 5 * i + 2,
                 static_cast<std::int16_t>(
                     process.running
                         ? std::min<std::uint32_t>(stageLength - std::min(stageLength, inStage), 32767)
                         : 0))
            .u8(107 + 5 * i + 4, outside && process.running ? 1 : 0);
        // Has to come last in the loop, after the derivative and the old value have been used.
        s.previous[i] = b.measured;
    }
    return w.take();
}

} // namespace

// Sets the rules of each store and registers its commands. The state must be built first, as that
// creates the stores. The handlers hold it through a shared pointer, so it lives on after this
// function returns, while the device is held by a plain pointer and must outlive them.
void InstallK40IoArea(K40Device& device) {
    auto s = std::make_shared<IoState>(device);
    K40Device* d = &device;

    // Control parameters: the groups in use, and each group's constants.
    // Only the dimensions in use are taken; the device keeps its others.
    s->controlSettings.TimeAt(12).Level(LevelTechnology).Takes(1, 4).Valid([](const Reader& p) {
        // The active group counts from 0 and must be among those in use: with 3 groups, 0 to 2 are
        // accepted.
        return p[1] >= 1 && p[1] <= Groups && p[2] < p[1] && p[3] >= 1 && p[3] <= Dimensions;
    });
    s->controlSettings.Install(0x20, 0x21);
    s->groups.TimeAt(12).Level(LevelTechnology).Takes(1, 3).Valid([](const Reader& p) {
        const std::size_t inUse = p[2];
        // Tested before the loop, since a larger count would lead the checks past the end of the
        // block.
        if (inUse > Dimensions || p[1] == 0) return false;
        for (std::size_t dim = 0; dim < inUse; ++dim) {
            const std::size_t at = GroupFirstDimension + dim * DimensionSize;
            // Only the dimensions in use are checked, matching what is copied after the write.
            if (p[at] == 0 || p[at] > 250 || p[at + 1] == 0 || p[at + 1] > 250 || p[at + 5] >= 7)
                return false;
        }
        return true;
    });
    // The accepted range covers just the head of the block, so the constants are copied here. With
    // two dimensions in use, bytes 16 to 71 are replaced and 72 to 127 keep their values. The
    // bytes are copied as they are, as both sides use the device's byte order, and the check above
    // has already limited p[2].
    s->groups.AfterWrite([](Bytes& block, const Reader& p, const Index&) {
        for (std::size_t i = GroupFirstDimension; i < GroupFirstDimension + p[2] * DimensionSize; ++i)
            block[i] = p[i];
    });
    s->groups.Install(0x26, 0x27);
    // Needs the state to be writable, unlike the output states at 0x47, because each reading
    // advances the controller.
    device.Command(0x22, [d, s](const Request&) { return Variables(*d, *s); });

    // Inputs: the channels and their calibration, with the two checks of a
    // thermocouple at byte 2 (the other bits stay clear).
    device
        .List(32, Sensors,
              [](Writer& w, const Sensor& sensor) {
                  w.text(2, 17, sensor.name)
                      .u8(19, sensor.conversion)
                      .i16(20, sensor.min)
                      .i16(22, sensor.max)
                      .bytes(24, sensor.table);
              })
        .Install(0x30);
    s->analogInputs.TimeAt(28).Level(LevelTechnology).Takes(2, 28).Valid([](const Reader& p) {
        // The limits come from the tables, so an added function or sensor is accepted without a
        // change here.
        return p[3] < CountOf(AnalogFunctions) && p[10] < CountOf(Sensors) && p[11] <= ConvertLast;
    });
    // Extra bits are dropped rather than refused: a write of 0x07 succeeds and is stored as 0x03.
    s->analogInputs.AfterWrite([](Bytes& block, const Reader&, const Index&) { block[2] &= 0x03; });
    s->analogInputs.Install(0x32, 0x33);
    // No value check is set here, so the floats are taken as sent.
    s->calibration.TimeAt(12).Level(LevelTechnology).Takes(1, 12).Install(0x34, 0x35);
    device
        .List(20, AnalogFunctions,
              [](Writer& w, const AnalogFunction& f) { w.text(2, 16, f.name).u8(19, f.types); })
        .Install(0x36);
    // No time of change is set up for these, unlike the analog inputs; their 8-byte blocks carry
    // no stamp.
    s->binaryInputs.Level(LevelTechnology).Takes(2, 4).Valid([](const Reader& p) {
        return p[2] < CountOf(BinaryInputFunctions) && p[3] <= 1;
    });
    s->binaryInputs.Install(0x38, 0x39);
    device.List(19, BinaryInputFunctions, [](Writer& w, const char* name) { w.text(2, 16, name); })
        .Install(0x3A);

    // Outputs. Their function lists have no status byte: an index past the
    // list is echoed as 0xFF.
    s->relays.TimeAt(12).Level(LevelTechnology).Takes(2, 10).Valid([](const Reader& p) {
        // Bytes 3 and 4 are checked separately, so they may differ from the pairing in the table;
        // the output states go by byte 4 first.
        return p[3] < CountOf(RelayFunctions) && p[4] <= RelayProgramStop && p[5] <= 1;
    });
    s->relays.Install(0x40, 0x41);
    // Byte 1 carries the program function, where the other lists have their status, so the end of
    // the list needs the marker instead.
    device
        .List(19, RelayFunctions,
              [](Writer& w, const RelayFunction& f) { w.u8(1, f.programFunction).text(2, 17, f.name); })
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x42);
    device.Command(0x47, [d, s](const Request&) { return ActualStates(*d, *s); });
    // Byte 4 later serves as the band index in ActualStates, so the number of inputs must not
    // exceed the number of dimensions; both are 4.
    s->analogOutputs.Level(LevelTechnology).Takes(2, 5).Valid([](const Reader& p) {
        return p[2] < CountOf(AnalogOutputFunctions) && p[3] <= 1 && p[4] < AnalogInputs;
    });
    s->analogOutputs.Install(0x48, 0x49);
    // The name starts at byte 1 and fills the entry to its end, which leaves no room for a status
    // here either.
    device.List(18, AnalogOutputFunctions, [](Writer& w, const char* name) { w.text(1, 17, name); })
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x4A);
}

} // namespace ctlrsim

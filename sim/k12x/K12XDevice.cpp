#include "K12XDevice.h"

#include <bit>
#include <cstdlib>
#include <span>

#include "ProgramArea.h"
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

bool Within(int v, int min, int max) noexcept {
    return v >= min && v <= max;
}

} // namespace

std::string K12XDefaultPasswords() {
    const K12XOptions o;
    std::string s;
    for (std::uint8_t level = 1; level < LevelCount; ++level)
        s += (level == 1 ? "" : ", ") + std::to_string(o.levels[level].password);
    return s;
}

K12XDevice::K12XDevice(DeviceSetup setup, K12XOptions options) : ModelDevice(std::move(setup)) {
    std::vector<AccessLevels::Level> levels(LevelCount);
    for (std::uint8_t level = 1; level < LevelCount; ++level) {
        const auto& o = options.levels[level];
        // The password as the device compares it: two bytes in its own order.
        levels[level] = {Writer(2, Order()).u16(0, o.password).take(),
                         o.userUsesPassword,
                         o.serialUsesPassword,
                         options.validityMinutes,
                         options.validityMinutes,
                         DeviceTime()};
    }
    UseAccessLevels(std::move(levels), options.invalidLoginsAllowed, options.lockoutSeconds);
    installAccess();
    installSettings();
    installInputsOutputs();
    installControl();
    InstallK12XProgramArea(*this);
    installAcquire();
    installRecordings();
}

// ---- access levels ----

void K12XDevice::installAccess() {
    // 0xF0: level, password (2). The answer: result, the level now active.
    Command(0xF0, [this](const Request& r) -> Reply {
        auto& a = *Access();
        if (r.payload.size() < 3) return Bytes{status::IncorrectOperation, a.Serial().level};
        const std::uint8_t result = a.Login(r.payload[0], std::span(r.payload).subspan(1, 2));
        return Bytes{result, a.Serial().level};
    });
    // 0xF1: 0, 0, level, password (2). Levels from service up may only be
    // changed by the producer, the others at their own level.
    Command(0xF1, [this](const Request& r) -> Reply {
        if (r.payload.size() < 5) return StatusReply(status::IncorrectOperation);
        const std::uint8_t level = r.payload[2];
        if (level == 0 || level >= LevelCount) return StatusReply(status::IndexOutOfRange);
        if (const auto denied = Require(level >= LevelService ? LevelProducer : level))
            return StatusReply(denied);
        Access()->SetPassword(level, std::span(r.payload).subspan(3, 2));
        return StatusReply(status::Ok);
    });
    // 0xF2: front panel at 0, serial line at 4, each: active, minimal,
    // seconds since the last command, minutes a login lasts.
    Command(0xF2, [this](const Request&) -> Reply {
        auto& a = *Access();
        const auto& u = a.User();
        const auto& s = a.Serial();
        return Bytes{u.level, u.minimal, a.SecondsIdle(u), a.UserValidity(),
                     s.level, s.minimal, a.SecondsIdle(s), a.SerialValidity()};
    });
    // 0xF4 (request: the level): status, level, front-panel password, 0,
    // serial-line password, 0, 0, 0; 0xF5 takes the same.
    Command(0xF4, [this](const Request& r) -> Reply {
        const std::uint8_t level = r.payload.empty() ? 0xFF : r.payload[0];
        Bytes reply(8, 0);
        reply[1] = level;
        if (level >= LevelCount) {
            reply[0] = status::IndexOutOfRange;
            return reply;
        }
        const auto& l = Access()->At(level);
        reply[2] = level != 0 && l.userUsesPassword;
        reply[4] = level != 0 && l.serialUsesPassword;
        return reply;
    });
    Command(0xF5, [this](const Request& r) -> Reply {
        if (r.payload.size() < 8) return StatusReply(status::IncorrectOperation);
        const std::uint8_t level = r.payload[1];
        if (level == 0 || level >= LevelCount) return StatusReply(status::IndexOutOfRange);
        if (const auto denied = Require(LevelService)) return StatusReply(denied);
        auto& l = Access()->At(level);
        l.userUsesPassword = r.payload[2] != 0;
        l.serialUsesPassword = r.payload[4] != 0;
        l.timeOfChange = DeviceTime();
        return StatusReply(status::Ok);
    });
}

// ---- producer and communication settings, baud rates ----

void K12XDevice::installSettings() {
    // Pt100-type input, one of each input and output, 4 relays, RS-485, recordings.
    auto& producer = Add<SettingsBlock>(8);
    producer.At() = {0, 0, 1, 1, 1, 4, 2, 1};
    producer.Level(LevelProducer)
        .Valid([](const Reader& v) {
            return v[1] <= 3 && v[2] == 1 && v[3] <= 1 && v[4] <= 1 && Within(v[5], 1, 4) && v[6] <= 2 &&
                   v[7] <= 1;
        })
        .Install(0xE0, 0xE1);

    // 1 not used, 2 address, 3 baud-rate index (19200). The address is the one
    // the device takes at its next start; until then it answers at the one it has.
    auto& communication = Add<SettingsBlock>(4);
    communication.At() = {0, 0, Address(), 4};
    communication.Level(LevelTechnology)
        .Takes(2, 4)
        .Valid([](const Reader& v) { return Within(v[2], 1, 240) && v[3] < CountOf(BaudRates); })
        .Install(0xA4, 0xA5);

    // An entry: the rate in tens, zero-terminated in 6 characters, then the rate in hundreds.
    List(9, BaudRates,
         [](Writer& w, const BaudRate& rate) {
             const auto hundreds = rate.baud / 100;
             w.text(1, 6, rate.tens)
                 .u8(7, static_cast<std::uint8_t>(hundreds & 0xFF))
                 .u8(8, static_cast<std::uint8_t>(hundreds >> 8));
         })
        .StatusAt(std::nullopt)
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0xA6);
}

// ---- inputs and outputs ----

void K12XDevice::installInputsOutputs() {
    const auto order = Order();
    // The sensor table: no status byte; 0xFD at byte 1 for the count and past the table.
    List(21, Sensors, [](Writer& w, const Sensor& s) {
        w.text(2, 6, s.name).u8(8, s.conversion).i16(9, s.min).i16(11, s.max).bytes(13, s.table);
    }).Install(0x30);

    // The analog input: a sensor of the table, bounds in order.
    auto& analogIn = Add<ChannelStore>(16, 1, 1);
    analogIn_ = &analogIn;
    analogIn.Put({0}, Writer(16, order).i16(8, -2000).i16(10, 8500).i16(12, 0).i16(14, 3000));
    analogIn.Level(LevelTechnology)
        .Valid([](const Reader& v) {
            return v[2] < CountOf(Sensors) && v.i16(8) <= v.i16(10) && v.i16(12) <= v.i16(14);
        })
        .Install(0x32, 0x33);
    // Its calibration points 0 to 8, the highest one included: channel at 2
    // and point at 3 (request: 0 and 1).
    constexpr std::uint8_t CalibrationPoints = 9;
    auto& calibration = Add<RecordStore>(16);
    calibration.Axis(1, 2, 0).Axis(CalibrationPoints, 3, 1);
    calibration.Put({0, 0}, Writer(16, order).u8(1, 1).u32(4, FloatBits(0.0f)).u32(8, FloatBits(100.0f)));
    calibration.Put({0, 1},
                    Writer(16, order).u8(1, 1).u8(3, 1).u32(4, FloatBits(-0.5f)).u32(8, FloatBits(138.5f)));
    calibration.Level(LevelService).Valid([](const Reader& v) { return v[1] <= 1; }).Install(0x34, 0x35);

    // The binary input and its functions (a result byte at 1).
    auto& binaryIn = Add<ChannelStore>(4, 1, 1);
    binaryIn.At(0) = {0, 0, 1, 0};
    binaryIn.Level(LevelTechnology)
        .Valid([](const Reader& v) { return v[2] < CountOf(BinaryInputFunctions) && v[3] <= 1; })
        .Install(0x38, 0x39);
    List(8, BinaryInputFunctions, [](Writer& w, const char* name) {
        w.u8(1, status::Ok).text(2, 5, name);
    }).Install(0x3A);

    // The relays: segments, bands, cooler, protect; any code of the list.
    auto& relays = Add<ChannelStore>(4, 4, 1);
    const std::uint8_t relayFunctions[] = {7, 8, 11, 5};
    for (std::uint8_t i = 0; i < 4; ++i)
        relays.At(i) = {0, i, relayFunctions[i], 0};
    relays.Level(LevelTechnology)
        .Valid([](const Reader& v) { return v[2] < CountOf(RelayFunctions) && v[3] <= 1; })
        .Install(0x40, 0x41);
    List(8, RelayFunctions, [](Writer& w, const RelayFunction& f) { w.u8(1, f.code).text(2, 6, f.name); })
        .StatusAt(std::nullopt)
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x42);

    // The analog output, its functions and its calibration (reference at 4, offset at 8).
    auto& analogOut = Add<ChannelStore>(4, 1, 1);
    analogOut.At(0) = {0, 0, 1, 0};
    analogOut.Level(LevelTechnology)
        .Valid([](const Reader& v) { return v[2] < CountOf(AnalogOutputFunctions) && v[3] <= 1; })
        .Install(0x48, 0x49);
    List(7, AnalogOutputFunctions, [](Writer& w, const char* name) { w.text(1, 6, name); })
        .StatusAt(std::nullopt)
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x4A);
    auto& outCalibration = Add<ChannelStore>(16, 1, 1);
    outCalibration.Put({0}, Writer(16, order).u32(4, FloatBits(20.0f)).i16(8, 0));
    outCalibration.Level(LevelService).Takes(4, 10).Install(0x4C, 0x4D);
}

// ---- control parameters and diagnostics ----

void K12XDevice::installControl() {
    // The one group 0: time constant, P, D, I, PID, deviation, hysteresis,
    // rising delay, error delay. Byte 0 of a write is the status the host
    // read last; the device takes any and keeps bytes 7 and 15 at 0.
    auto& group = Add<ChannelStore>(16, 1, 1);
    group_ = &group;
    group.Put({0}, Writer(16, Order())
                       .u8(2, 30)
                       .u8(3, 20)
                       .u8(4, 5)
                       .u8(5, 40)
                       .u8(6, 5)
                       .i16(8, 50)
                       .i16(10, 5)
                       .i16(12, 120)
                       .u8(14, 30));
    group.Level(LevelTechnology)
        .Takes(2, 7)
        .Takes(8, 15)
        .Valid([](const Reader& v) {
            return Within(v[2], 1, 250) && Within(v[3], 1, 250) && v[4] <= 250 && v[5] <= 250 && v[6] <= 6 &&
                   v[6] != 4 && Within(v.i16(12), 0, 9999);
        })
        .Install(0x26, 0x27);

    // 0x50: value errors (and their mirror), settings errors, process errors; no status.
    Command(0x50, [this](const Request&) -> Reply {
        const ProcessSnapshot p = Process();
        if (!p.measured.empty()) {
            const std::int16_t value = p.measured[0];
            const Reader input(analogIn_->At(0), Order());
            if (value < input.i16(12) || value > input.i16(14)) errorsValue_ |= 0x01;
            const Reader g(group_->At(0), Order());
            const int deviation = value - Setup().process.bands[0].target;
            if (p.running && p.stageSeconds > g[14] && std::abs(deviation) > g.i16(8)) errorsProcess_ |= 0x01;
        }
        return Bytes{errorsValue_, errorsValue_, errorsSettings_, errorsProcess_, 0};
    });
    // 0x51: the self test; it clears the latched errors.
    Command(0x51, [this](const Request&) -> Reply {
        errorsValue_ = errorsSettings_ = errorsProcess_ = 0;
        return StatusReply(status::Ok);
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

std::unique_ptr<K12XDevice> MakeK12XDevice(DeviceSetup setup, K12XOptions options) {
    setup.family = family::K12X;
    return std::make_unique<K12XDevice>(std::move(setup), options);
}

std::unique_ptr<Device> MakeK12XDevice(DeviceSetup setup) {
    return MakeK12XDevice(std::move(setup), K12XOptions{});
}

} // namespace ctlrsim

CTLRSIM_MODEL(k12x) {
    return {{"k12x", family::K12X, "K12X controller; passwords of levels 1 to 5: " + K12XDefaultPasswords()},
            K12XSetup,
            [](DeviceSetup s) -> std::unique_ptr<Device> { return MakeK12XDevice(std::move(s)); }};
}

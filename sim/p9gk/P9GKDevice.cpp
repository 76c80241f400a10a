#include "P9GKDevice.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "P9GKAreas.h"
#include "ctlrsim/Models.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelCount = 6; // 0 (logged out) .. 5 (producer)
constexpr std::uint8_t LevelTechnology = 3, LevelService = 4, LevelProducer = 5;

struct BaudRate {
    const char* tens; // the rate in tens, as the device shows it
    std::uint32_t baud;
};
constexpr BaudRate BaudRates[] = {
    {"120", 1200}, {"240", 2400}, {"480", 4800}, {"960", 9600}, {"1920", 19200}};
constexpr std::uint8_t BaudRateCount = static_cast<std::uint8_t>(std::size(BaudRates));
constexpr std::uint8_t Baud19200 = 4;

bool Within(unsigned v, unsigned min, unsigned max) {
    return v >= min && v <= max;
}

} // namespace

std::string P9GKDefaultPasswords() {
    const P9GKOptions o;
    std::string s;
    for (std::uint8_t level = 1; level < LevelCount; ++level)
        s += (level == 1 ? "" : ", ") + std::to_string(o.levels[level].password);
    return s;
}

P9GKDevice::P9GKDevice(DeviceSetup setup, P9GKOptions options) : ModelDevice(std::move(setup)) {
    std::vector<AccessLevels::Level> levels(LevelCount);
    for (std::uint8_t level = 1; level < LevelCount; ++level) {
        const auto& o = options.levels[level];
        levels[level] = {passwordBytes(o.password), o.userUsesPassword, o.serialUsesPassword, o.userValidity,
                         o.serialValidity,          DeviceTime()};
    }
    UseAccessLevels(std::move(levels), options.invalidLoginsAllowed, options.lockoutSeconds);
    installAccess();
    installSettings();
    installControl();
    // What the family derivation says the unit has: measured records with
    // the bit 0x08, a calendar with the control kind 3.
    const std::uint8_t derivation = Setup().version.familyDerivation;
    if ((derivation & 0x08) != 0) InstallP9GKAcquisition(*this);
    if ((derivation & 0x07) == 3) InstallP9GKCalendar(*this);
}

// The password as the login request carries it: 16 bits in the device's order.
Bytes P9GKDevice::passwordBytes(std::uint16_t password) const {
    return Writer(2, Order()).u16(0, password).take();
}

// ---- access levels ----

void P9GKDevice::installAccess() {
    auto member = [this](Reply (P9GKDevice::*f)(const Request&)) {
        return [this, f](const Request& r) { return (this->*f)(r); };
    };
    Command(0xF0, member(&P9GKDevice::login));
    Command(0xF1, member(&P9GKDevice::passwordSet));
    Command(0xF2, member(&P9GKDevice::logsStates));
    Command(0xF4, member(&P9GKDevice::levelSettingsGet));
    Command(0xF5, member(&P9GKDevice::levelSettingsSet));
}

std::uint8_t P9GKDevice::SerialLevel() {
    return Access()->SerialLevel();
}

std::uint16_t P9GKDevice::Password(std::uint8_t level) const {
    auto lock = Lock();
    if (level == 0 || level >= LevelCount) return 0;
    return Reader(Access()->At(level).password, Order()).u16(0);
}

// 0xF0: level, password (2). The answer: status, the level now held.
Reply P9GKDevice::login(const Request& request) {
    const auto& p = request.payload;
    std::uint8_t result = status::IncorrectOperation;
    if (p.size() >= 3) result = Access()->Login(p[0], std::span(p).subspan(1, 2));
    return Bytes{result, Access()->Serial().level};
}

// 0xF1: 0, 0, level, password (2). Levels from service up may only be
// changed by the producer, the others at their own level.
Reply P9GKDevice::passwordSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() < 5) return Status(status::IncorrectOperation);
    const std::uint8_t level = p[2];
    if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
    if (const auto denied = Require(level >= LevelService ? LevelProducer : level)) return Status(denied);
    Access()->SetPassword(level, std::span(p).subspan(3, 2));
    return Status(status::Ok);
}

// 0xF2, no status byte: the front panel at 0, the serial line at 4, each:
// active level, minimal level, minutes since its last command, minutes a
// login lasts there.
Reply P9GKDevice::logsStates(const Request&) {
    Writer w = Out(8);
    const auto now = Clock().Now();
    auto state = [&](std::size_t at, const AccessLevels::Side& side, std::uint8_t validity) {
        const auto idle = std::chrono::duration_cast<std::chrono::minutes>(now - side.lastCommand).count();
        w.u8(at + 0, side.level)
            .u8(at + 1, side.minimal)
            .u8(at + 2, static_cast<std::uint8_t>(std::clamp<long long>(idle, 0, 255)))
            .u8(at + 3, validity);
    };
    state(0, Access()->User(), Access()->UserValidity());
    state(4, Access()->Serial(), Access()->SerialValidity());
    return w.take();
}

// 0xF4 (request: the level): status, level, front-panel password flag and
// validity, serial-line password flag and validity, 2 not used.
Reply P9GKDevice::levelSettingsGet(const Request& request) {
    const std::uint8_t level = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = Out(8);
    w.u8(1, level);
    if (level >= LevelCount) return w.u8(0, status::IndexOutOfRange).take();
    if (level == 0) return w.take();
    const auto& l = Access()->At(level);
    return w.u8(2, l.userUsesPassword)
        .u8(3, l.userValidity)
        .u8(4, l.serialUsesPassword)
        .u8(5, l.serialValidity)
        .take();
}

Reply P9GKDevice::levelSettingsSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() < 8) return Status(status::IncorrectOperation);
    const std::uint8_t level = p[1];
    if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
    if (const auto denied = Require(LevelService)) return Status(denied);
    auto& l = Access()->At(level);
    l.userUsesPassword = p[2] != 0;
    l.userValidity = p[3];
    l.serialUsesPassword = p[4] != 0;
    l.serialValidity = p[5];
    l.timeOfChange = DeviceTime();
    return Status(status::Ok);
}

// ---- producer and communication settings, baud rates ----

void P9GKDevice::installSettings() {
    // 0xE0/0xE1: one analog input, one binary input, no analog output, four
    // relays, RS-485, 4 kB EEPROM (in units of 512 bytes, not writable).
    auto& producer = Add<SettingsBlock>(8);
    producer.Level(LevelProducer).Takes(1, 6).Valid([](const Reader& v) {
        return v[1] == 1 && v[2] <= 1 && v[3] <= 1 && Within(v[4], 1, 4) && v[5] <= 2;
    });
    producer.Put({}, ReplyOf(8).u8(1, 1).u8(2, 1).u8(3, 0).u8(4, 4).u8(5, 2).u8(6, 8));
    producer.Install(0xE0, 0xE1);

    // 0xA4/0xA5: its own address, 19200 baud. The address written is the one
    // the device takes at its next start; until then it answers at the
    // address it has.
    auto& communication = Add<SettingsBlock>(4);
    communication.Level(LevelTechnology).Takes(2, 4).Valid([](const Reader& v) {
        return Within(v[2], 1, 240) && v[3] < BaudRateCount;
    });
    communication.Put({}, ReplyOf(4).u8(2, Address()).u8(3, Baud19200));
    communication.Install(0xA4, 0xA5);

    // 0xA6: the count in byte 0; an entry echoes its index, then the rate in
    // tens, zero-terminated in 6 characters, then the rate in hundreds. An
    // index past the list is answered with the marker 0xFF.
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

// ---- control parameters ----

void P9GKDevice::installControl() {
    // 0x26/0x27, the one group 0: time constant 30, P 20, D 5, I 40, PID,
    // deviation 50 with hysteresis 5, value delays 60 falling and 120
    // rising. Byte 0 of a write is the status the host read last; the device
    // takes any and keeps the unused byte 7 at 0.
    auto& group = Add<ChannelStore>(16, 1, 1);
    group.Level(LevelTechnology).Takes(1, 7).Takes(8, 16).Valid([](const Reader& v) {
        return Within(v[2], 1, 250) && Within(v[3], 1, 250) && v[4] <= 250 && v[5] <= 250 && v[6] <= 6 &&
               Within(static_cast<std::uint16_t>(v.i16(12)), 0, 9999) &&
               Within(static_cast<std::uint16_t>(v.i16(14)), 0, 9999);
    });
    group.Put(
        {0},
        ReplyOf(16).u8(2, 30).u8(3, 20).u8(4, 5).u8(5, 40).u8(6, 5).i16(8, 50).i16(10, 5).i16(12, 60).i16(
            14, 120));
    group.Install(0x26, 0x27);
}

// ---- the model ----

namespace {

DeviceSetup P9GKSetup() {
    DeviceSetup s;
    s.family = family::P9GK;
    s.version.major = 2;
    s.version.minor = 3;
    s.version.familyDerivation = P9GKDefaultDerivation;
    s.version.interfaceCommon = 1;
    s.version.interfaceDerivation = 1;
    s.version.interfaceName = "P9GK";
    auto& c = s.configuration;
    c.analogInputsMin = c.analogInputsMax = 1;
    c.analogInputTypes = 6;
    c.binaryInputsMin = 0;
    c.binaryInputsMax = 1;
    c.binaryOutputsMin = 1;
    c.binaryOutputsMax = 4;
    c.analogOutputsMin = 0;
    c.analogOutputsMax = 1;
    c.programs = 0;
    c.programSegments = 0;
    c.programSteps = 0;
    c.recordDirectoryItems = 0;
    c.maximalSerialSpeed = 19200;
    // One control loop on the analog input: 20.0 at rest, 60.0 as target.
    s.process.stages = 1;
    s.process.bands = {BandSetup{true, 1, 200, 600, 10.0}};
    return s;
}

} // namespace

std::unique_ptr<Device> MakeP9GKDevice(DeviceSetup setup) {
    setup.family = family::P9GK;
    return std::make_unique<P9GKDevice>(std::move(setup));
}

} // namespace ctlrsim

CTLRSIM_MODEL(p9gk) {
    return {{"p9gk", ctlrsim::family::P9GK,
             "P9GK controller (P9 family, main frames), family derivation 11 (calendar, measured records) "
             "unless derivation=N; passwords of levels 1 to 5: " +
                 ctlrsim::P9GKDefaultPasswords()},
            ctlrsim::P9GKSetup,
            ctlrsim::MakeP9GKDevice};
}

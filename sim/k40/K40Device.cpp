/*
 * Turns the K40 options into a table of access levels, registers the handlers that let a client
 * log in and read or change those levels, and assembles the whole device. The handlers and
 * Password() work on one shared state, reached through Access(). Changes go there and not into
 * options_, so Options() keeps giving the values the device started with. MakeK40Device first
 * constructs the device, which sets up access, and then lets the four area installers add their
 * commands to the finished object.
 */
#include "K40Device.h"

#include <algorithm>
#include <span>

namespace ctlrsim {

namespace {

// Counts level 0 too, so the valid passwords belong to 1..5 and a test of level >= LevelCount
// rejects 6 and up. It has to match the size of K40Options::levels, which the constructor indexes
// with it.
constexpr std::uint8_t LevelCount = 6; // 0 (logged out) .. 5 (producer)
constexpr std::uint8_t LevelService = 4;
constexpr std::uint8_t LevelProducer = 5;
constexpr std::size_t PasswordWidth = 8;

// Gives the fixed-width form: "1111" becomes four bytes 0x31 and four zeros, and text beyond eight
// characters is cut off.
Bytes PasswordBytes(const std::string& text) {
    Bytes bytes(PasswordWidth, 0);
    for (std::size_t i = 0; i < text.size() && i < PasswordWidth; ++i)
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

} // namespace

K40Device::K40Device(DeviceSetup setup, K40Options options)
    : ModelDevice(std::move(setup)), options_(std::move(options)) {
    // The index is the level; entry 0 stays default-constructed because the loop starts at 1.
    std::vector<AccessLevels::Level> levels(LevelCount);
    for (std::uint8_t level = 1; level < LevelCount; ++level) {
        const auto& o = options_.levels[level];
        levels[level] = {PasswordBytes(o.password), o.userUsesPassword, o.serialUsesPassword, o.userValidity,
                         o.serialValidity,          DeviceTime()};
    }
    UseAccessLevels(std::move(levels), options_.invalidLoginsAllowed, options_.lockoutSeconds);
    installAccess();
}

// ---- access levels ----

void K40Device::installAccess() {
    // The handlers hold this object's address, so the device must stay where it was constructed.
    auto member = [this](Reply (K40Device::*f)(const Request&)) {
        return [this, f](const Request& r) { return (this->*f)(r); };
    };
    Command(0xF0, member(&K40Device::login));
    Command(0xF1, member(&K40Device::passwordSet));
    Command(0xF2, member(&K40Device::logsStates));
    Command(0xF4, member(&K40Device::levelSettingsGet));
    Command(0xF5, member(&K40Device::levelSettingsSet));
}

std::uint8_t K40Device::SerialLevel() {
    return Access()->SerialLevel();
}

// Stops at the first zero byte, which drops the padding; a full eight-character password has none
// and is read to its end. Level 0 and levels above 5 give an empty string.
std::string K40Device::Password(std::uint8_t level) const {
    auto lock = Lock();
    if (level == 0 || level >= LevelCount) return {};
    const auto& p = Access()->At(level).password;
    return std::string(p.begin(), std::find(p.begin(), p.end(), std::uint8_t{0}));
}

// 0xF0: level, password (8 bytes), 0. The answer: status, the level now held.
Reply K40Device::login(const Request& request) {
    const auto& p = request.payload;
    auto loginReply = [this](std::uint8_t status) {
        return Reply{std::vector<std::uint8_t>{status, Access()->Serial().level}};
    };
    if (p.size() < 1 + PasswordWidth) return loginReply(status::IncorrectOperation);
    // Login runs before the body of loginReply, so the level in the answer is the one held after
    // the attempt.
    return loginReply(Access()->Login(p[0], std::span(p).subspan(1, PasswordWidth)));
}

// 0xF1: 0, level, password (8 bytes), 6 x 0. Levels from service up may only
// be changed by the producer.
Reply K40Device::passwordSet(const Request& request) {
    const auto& p = request.payload;
    if (p.size() < 2 + PasswordWidth) return Status(status::IncorrectOperation);
    const std::uint8_t level = p[1];
    if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
    // Changing the password of level 3 asks for level 3, while changing that of level 4 or 5 asks
    // for 5.
    if (Require(level >= LevelService ? LevelProducer : level) != status::Ok)
        return Status(status::AccessDenied);
    Access()->SetPassword(level, std::span(p).subspan(2, PasswordWidth));
    return Status(status::Ok);
}

// 0xF2: the keyboard side at 0, the serial side at 6, each: active, minimal,
// validity, invalid logins, seconds until the invalid logins clear, seconds
// since the last command; no status byte.
Reply K40Device::logsStates(const Request&) {
    Writer w = Out(12);
    auto state = [&](std::size_t at, const AccessLevels::Side& side, std::uint8_t validity) {
        w.u8(at + 0, side.level)
            .u8(at + 1, side.minimal)
            .u8(at + 2, validity)
            .u8(at + 3, side.invalidLogins)
            .u8(at + 4, Access()->SecondsLocked(side))
            .u8(at + 5, Access()->SecondsIdle(side));
    };
    state(0, Access()->User(), Access()->UserValidity());
    state(6, Access()->Serial(), Access()->SerialValidity());
    return w.take();
}

// 0xF4 (request: the level): status, level, 2 reserved, keyboard and serial
// password flags, keyboard and serial validity, time of change (4).
Reply K40Device::levelSettingsGet(const Request& request) {
    // An empty request becomes level 0xFF, which fails the range test below and is echoed in the
    // refusal.
    const std::uint8_t level = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = Out(12);
    w.u8(1, level);
    if (level >= LevelCount) return w.u8(0, status::IndexOutOfRange).take();
    const auto& l = Access()->At(level);
    w.u8(4, l.userUsesPassword)
        .u8(5, l.serialUsesPassword)
        .u8(6, l.userValidity)
        .u8(7, l.serialValidity)
        .u32(8, l.timeOfChange);
    return w.take();
}

// 0xF5: the same layout; the time of change is the device's own.
Reply K40Device::levelSettingsSet(const Request& request) {
    const auto& p = request.payload;
    // Eight bytes are enough, as a time of change sent at 8 to 11 is ignored.
    if (p.size() < 8) return Status(status::IncorrectOperation);
    const std::uint8_t level = p[1];
    if (level == 0 || level >= LevelCount) return Status(status::IndexOutOfRange);
    if (Require(LevelService) != status::Ok) return Status(status::AccessDenied);
    auto& l = Access()->At(level);
    l.userUsesPassword = p[4] != 0;
    l.serialUsesPassword = p[5] != 0;
    l.userValidity = p[6];
    l.serialValidity = p[7];
    l.timeOfChange = DeviceTime();
    return Status(status::Ok);
}

// ---- the whole device ----

std::unique_ptr<K40Device> MakeK40Device(DeviceSetup setup, K40Options options) {
    // Overrides whatever family the caller put in the setup.
    setup.family = family::K40;
    auto device = std::make_unique<K40Device>(std::move(setup), std::move(options));
    InstallK40SettingsArea(*device);
    InstallK40DiagnosticsArea(*device);
    InstallK40ProgramArea(*device);
    InstallK40IoArea(*device);
    return device;
}

std::unique_ptr<Device> MakeK40Device(DeviceSetup setup) {
    return MakeK40Device(std::move(setup), K40Options{});
}

} // namespace ctlrsim

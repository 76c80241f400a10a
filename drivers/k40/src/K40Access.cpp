// Access levels: login and logout, passwords, level settings, login states.

#include <cstring>

#include "K40Patterns.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Trace.h"
#include "wire/WireAccess.h"

namespace Corvane::Controlers {

using namespace K40;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;
using FieldCodec = K40Patterns::FieldCodec;

namespace {

constexpr std::uint8_t CmdLogin = 0xF0;
constexpr std::uint8_t CmdPasswordSet = 0xF1;
constexpr std::uint8_t CmdLogsStates = 0xF2;
constexpr std::uint8_t CmdLevelSettingsGet = 0xF4;
constexpr std::uint8_t CmdLevelSettingsSet = 0xF5;

// The fields that travel in both directions; the time stamp is read only.
void LevelSettingsLayout(FieldCodec& c, AccessLevelOne_Settings& s) {
    c.enum8(1, s.level);
    c.boolean(4, s.user_bfUsePassword);
    c.boolean(5, s.serial_bfUsePassword);
    c.u8(6, s.user_bTimeOfValidity);
    c.u8(7, s.serial_bTimeOfValidity);
}

} // namespace

void AccessLevel_LogsState_Copy(AccessLevel_LogState& sDest, const Wire::SAccessLevel_LogState* sSource) {
    if (sSource == nullptr) return;
    const auto& b = sSource->bytes;
    sDest.levelActive = static_cast<EAccessLevels>(b[0]);
    sDest.levelMinimal = static_cast<EAccessLevels>(b[1]);
    sDest.bTimeOfValidity = b[2];
    sDest.bInvalidLoginCount = b[3];
    sDest.bTimeClearInvalidLogin = b[4];
    sDest.bTimeAtLastCommand = b[5];
}

Base::KaErrors DeviceDriverK40::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                  AccessLevel_LogResult& lpsLogResult) {
    Wire::SAccessLevel_LoginParameters request{};
    Wire::SAccessLevel_LogResult reply{};
    {
        FieldCodec c = K40Patterns::Writer(*this, request);
        c.enum8(Wire::SAccessLevel_LoginParameters::Level, lpsPassword.level);
        c.put_text(Wire::SAccessLevel_LoginParameters::Password,
                   Wire::SAccessLevel_LoginParameters::PasswordWidth, lpsPassword.szPassword);
    }
    Base::KaErrors exchanged;
    {
        const ScopedTraceSecret secret; // the password reaches the trace masked
        exchanged = K40Patterns::Exchange(*this, CmdLogin, request, reply);
    }
    // No copy of the password outlives the exchange (a plain assignment the
    // compiler may leave out, the record being dead by then).
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    if (exchanged != Base::no_errors) {
        lpsLogResult.errors = Base::write_data_fail;
        return Base::write_data_fail;
    }
    lpsLogResult.errors = K40Patterns::Result(reply.bytes[0]);
    lpsLogResult.level = static_cast<EAccessLevels>(reply.bytes[1]);
    levelActive = lpsLogResult.level; // the device's answer, whatever the status
    return lpsLogResult.errors;
}

Base::KaErrors DeviceDriverK40::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level_logout, empty password
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    Wire::SAccessLevelOne_Password request{};
    {
        FieldCodec c = K40Patterns::Writer(*this, request);
        c.enum8(Wire::SAccessLevelOne_Password::Level, lpsPassword.level);
        c.put_text(Wire::SAccessLevelOne_Password::Password, Wire::SAccessLevelOne_Password::PasswordWidth,
                   lpsPassword.szPassword);
    }
    Base::KaErrors result;
    {
        const ScopedTraceSecret secret;
        result = K40Patterns::WriteRecord(*this, CmdPasswordSet, request);
    }
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    return result;
}

Base::KaErrors DeviceDriverK40::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    Wire::SAccessLevel_LogsStates reply{};
    if (K40Patterns::Exchange(*this, CmdLogsStates, reply) != Base::no_errors) return Base::read_data_fail;
    Wire::SAccessLevel_LogState side{};
    std::memcpy(side.bytes.data(), reply.bytes.data() + Wire::SAccessLevel_LogsStates::Serial, side.Size);
    AccessLevel_LogsState_Copy(lpsStates.serial, &side);
    std::memcpy(side.bytes.data(), reply.bytes.data() + Wire::SAccessLevel_LogsStates::User, side.Size);
    AccessLevel_LogsState_Copy(lpsStates.user, &side);
    levelActive = lpsStates.serial.levelActive; // the PC's side is the serial one
    return Base::no_errors;
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                            AccessLevelOne_Settings& lpsSettings) {
    return K40Patterns::ReadStatus<Wire::SAccessLevelOne_Settings>(
        *this, CmdLevelSettingsGet, K40Patterns::Indexed(eLevel), [&](FieldCodec& c, Base::KaErrors status) {
            lpsSettings.errors = status;
            LevelSettingsLayout(c, lpsSettings);
            c.u32(8, lpsSettings.dwTimeOfChange);
        });
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return K40Patterns::Write<Wire::SAccessLevelOne_Settings>(
        *this, CmdLevelSettingsSet, [&](FieldCodec& c) { LevelSettingsLayout(c, lpsSettings); });
}

} // namespace Corvane::Controlers

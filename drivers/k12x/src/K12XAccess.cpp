// Access levels: login and logout, passwords, level settings, login states.
// A password travels only while the trace masks payloads, and no copy of it
// outlives the exchange.

#include "K12XCommands.h"
#include "K12XPatterns.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "portlink/Trace.h"
#include "wire/WireAccess.h"

namespace Corvane::Controlers {

using namespace K12X;
using P = K12XPatterns;
using FieldCodec = P::FieldCodec;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;

Base::KaErrors DeviceDriverK12X::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                   AccessLevel_LogResult& lpsLogResult) {
    using W = Wire::SAccessLevel_LoginParameters;
    W request{};
    Wire::SAccessLevel_LogResult reply{};
    {
        FieldCodec c = P::Writer(*this, request);
        c.enum8(W::Level, lpsPassword.level);
        c.put_u16(W::Password, lpsPassword.password);
    }
    Base::KaErrors exchanged;
    {
        const ScopedTraceSecret secret;
        exchanged = P::Exchange(*this, Command::AccessLevel_Login, request, reply);
    }
    request = {};
    if (exchanged != Base::no_errors) {
        lpsLogResult.errors = Base::write_data_fail;
        return Base::write_data_fail;
    }
    lpsLogResult.errors = P::Result(reply.bytes[Wire::SAccessLevel_LogResult::Result]);
    lpsLogResult.level = static_cast<EAccessLevels>(reply.bytes[Wire::SAccessLevel_LogResult::Level]);
    levelActive = lpsLogResult.level; // the device's answer, whatever the result
    return lpsLogResult.errors;
}

Base::KaErrors DeviceDriverK12X::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level 0, password 0
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    using W = Wire::SAccessLevelOne_Password;
    W request{};
    {
        FieldCodec c = P::Writer(*this, request);
        c.enum8(W::Level, lpsPassword.level);
        c.put_u16(W::Password, lpsPassword.password);
    }
    Base::KaErrors result;
    {
        const ScopedTraceSecret secret;
        result = P::WriteRecord(*this, Command::AccessLevelOne_Password_Set, request);
    }
    request = {};
    return result;
}

Base::KaErrors DeviceDriverK12X::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    using W = Wire::SAccessLevel_LogsStates;
    const auto result = P::ReadPlain<W>(*this, Command::AccessLevel_LogsStates_Get, [&](FieldCodec& c) {
        Wire::LogStateLayout(c, W::Serial, lpsStates.serial);
        Wire::LogStateLayout(c, W::User, lpsStates.user);
    });
    if (result == Base::no_errors) levelActive = lpsStates.serial.levelActive; // the PC's side is the serial one
    return result;
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                             AccessLevelOne_Settings& lpsSettings) {
    return P::ReadStatus<Wire::SAccessLevelOne_Settings>(*this, Command::AccessLevelOne_Settings_Get,
                                                         P::Indexed(eLevel), [&](FieldCodec& c, Base::KaErrors status) {
                                                             lpsSettings.errors = status;
                                                             Wire::LevelSettingsLayout(c, lpsSettings);
                                                         });
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return P::Write<Wire::SAccessLevelOne_Settings>(*this, Command::AccessLevelOne_Settings_Set,
                                                    [&](FieldCodec& c) { Wire::LevelSettingsLayout(c, lpsSettings); });
}

} // namespace Corvane::Controlers

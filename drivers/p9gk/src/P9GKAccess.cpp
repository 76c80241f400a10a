// Access levels: login and logout, passwords, level settings, login states.
// A password travels only while the trace masks payloads, and no copy of it
// outlives the exchange.

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "portlink/Trace.h"
#include "wire/WireAccess.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;

void AccessLevel_LogsState_Copy(AccessLevel_LogState& sDest, const Wire::SAccessLevel_LogState* sSource) {
    if (sSource == nullptr) return;
    // Single bytes only: the byte order does not matter.
    Wire::LogStateLayout(FieldCodec::Reader(*sSource, {}), 0, sDest);
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                   AccessLevel_LogResult& lpsLogResult) {
    using Q = Wire::SAccessLevel_LoginParameters;
    using R = Wire::SAccessLevel_LogResult;
    Q request{};
    R reply{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(Q::Level, lpsPassword.level);
        c.put_u16(Q::Password, lpsPassword.password);
    }
    Base::KaErrors exchanged;
    {
        const ScopedTraceSecret secret;
        exchanged = Kit().Exchange(Command::AccessLevel_Login, request, reply);
    }
    // No copy of the password outlives the exchange (a plain assignment the
    // compiler may leave out, the record being dead by then).
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    if (exchanged != Base::no_errors) {
        lpsLogResult.errors = Base::write_data_fail;
        return Base::write_data_fail;
    }
    lpsLogResult.errors = DriverKit::Result(reply.bytes[R::Result]);
    lpsLogResult.level = static_cast<EAccessLevels>(reply.bytes[R::Level]);
    levelActive = lpsLogResult.level; // the device's answer, whatever the result
    return lpsLogResult.errors;
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level 0, password 0
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    using Q = Wire::SAccessLevelOne_Password;
    Q request{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(Q::Level, lpsPassword.level);
        c.put_u16(Q::Password, lpsPassword.password);
    }
    Base::KaErrors result;
    {
        const ScopedTraceSecret secret;
        result = Kit().WriteRecord(Command::AccessLevelOne_Password_Set, request);
    }
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    return result;
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    using R = Wire::SAccessLevel_LogsStates;
    return Kit().ReadPlain<R>(Command::AccessLevel_LogsStates_Get, lpsStates,
                              [this](const FieldCodec& c, AccessLevel_LogsStates& s) {
                                  Wire::LogStateLayout(c, R::Serial, s.serial);
                                  Wire::LogStateLayout(c, R::User, s.user);
                                  levelActive = s.serial.levelActive; // the PC's side is the serial one
                              });
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                             AccessLevelOne_Settings& lpsParam) {
    return Kit().Read<Wire::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Get,
                                                      DriverKit::Indexed(eLevel), lpsParam,
                                                      Wire::LevelSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsParam) {
    return Kit().Write<Wire::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Set, lpsParam,
                                                       Wire::LevelSettingsLayout);
}

} // namespace Corvane::Controlers

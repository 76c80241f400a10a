// Access levels: login and logout, passwords, level settings, login states.

#include "K40Commands.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Trace.h"
#include "wire/WireAccess.h"

namespace Corvane::Controlers {

using namespace K40;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;
using FieldCodec = DriverKit::FieldCodec;

void AccessLevel_LogsState_Copy(AccessLevel_LogState& sDest, const Wire::SAccessLevel_LogState* sSource) {
    if (sSource == nullptr) return;
    // The side's own six bytes; their order does not matter, all are single bytes.
    Wire::LogStateLayout(FieldCodec::Reader(*sSource, {}), 0, sDest);
}

Base::KaErrors DeviceDriverK40::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                  AccessLevel_LogResult& lpsLogResult) {
    using Q = Wire::SAccessLevel_LoginParameters;
    using R = Wire::SAccessLevel_LogResult;
    Q request{};
    R reply{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(Q::Level, lpsPassword.level);
        c.put_text(Q::Password, Q::PasswordWidth, lpsPassword.szPassword);
    }
    Base::KaErrors exchanged;
    {
        const ScopedTraceSecret secret; // the password reaches the trace masked
        exchanged = Kit().Exchange(Command::AccessLevel_Login, request, reply);
    }
    // No copy of the password outlives the exchange (a plain assignment the
    // compiler may leave out, the record being dead by then).
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    if (exchanged != Base::no_errors) {
        lpsLogResult.errors = Base::write_data_fail;
        return Base::write_data_fail;
    }
    lpsLogResult.errors = DriverKit::Result(reply.bytes[R::Status]);
    lpsLogResult.level = static_cast<EAccessLevels>(reply.bytes[R::Level]);
    levelActive = lpsLogResult.level; // the device's answer, whatever the status
    return lpsLogResult.errors;
}

Base::KaErrors DeviceDriverK40::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level_logout, empty password
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    using Q = Wire::SAccessLevelOne_Password;
    Q request{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(Q::Level, lpsPassword.level);
        c.put_text(Q::Password, Q::PasswordWidth, lpsPassword.szPassword);
    }
    Base::KaErrors result;
    {
        const ScopedTraceSecret secret;
        result = Kit().WriteRecord(Command::AccessLevelOne_Password_Set, request);
    }
    Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
    return result;
}

Base::KaErrors DeviceDriverK40::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    const Base::KaErrors result = Kit().ReadPlain<Wire::SAccessLevel_LogsStates>(
        Command::AccessLevel_LogsStates_Get, lpsStates, Wire::LogsStatesLayout);
    if (result == Base::no_errors)
        levelActive = lpsStates.serial.levelActive; // the PC's side is the serial one
    return result;
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                            AccessLevelOne_Settings& lpsSettings) {
    const auto request = DriverKit::Indexed(eLevel);
    return Kit().ReadAnswering<Wire::SAccessLevelOne_Settings>(
        Command::AccessLevelOne_Settings_Get, request,
        {Wire::SAccessLevelOne_Settings::Level, request.bytes[DriverKit::SSerial_GetIndexed::Index]}, lpsSettings,
        Wire::LevelSettingsLayout);
}

Base::KaErrors DeviceDriverK40::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return Kit().Write<Wire::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Set, lpsSettings,
                                                       Wire::LevelSettingsLayout);
}

} // namespace Corvane::Controlers

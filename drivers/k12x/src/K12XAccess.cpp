// Access levels: login and logout, passwords, level settings, login states.
// A password travels only while the trace masks payloads, and no copy of it
// outlives the exchange.

#include "K12XCommands.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "portlink/Trace.h"
#include "wire/WireAccess.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;

// Sends level and password, then takes result and level from the reply. A failed exchange becomes
// write_data_fail both in lpsLogResult.errors and as the return value, and leaves
// lpsLogResult.level and levelActive as they were. Otherwise both levels are overwritten, even if
// the device reports an error.
Base::KaErrors DeviceDriverK12X::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                   AccessLevel_LogResult& lpsLogResult) {
    using W = Wire::SAccessLevel_LoginParameters;
    W request{};
    Wire::SAccessLevel_LogResult reply{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(W::Level, lpsPassword.level);
        c.put_u16(W::Password, lpsPassword.password);
    }
    Base::KaErrors exchanged;
    {
        // The guard covers just the exchange: masking has to be on before the request goes out and
        // ends with this block.
        const ScopedTraceSecret secret;
        exchanged = Kit().Exchange(Command::AccessLevel_Login, request, reply);
    }
    // Stands ahead of the result check so that the early return on a failed exchange passes
    // through it too.
    request = {};
    if (exchanged != Base::no_errors) {
        lpsLogResult.errors = Base::write_data_fail;
        return Base::write_data_fail;
    }
    lpsLogResult.errors = DriverKit::Result(reply.bytes[Wire::SAccessLevel_LogResult::Result]);
    lpsLogResult.level = static_cast<EAccessLevels>(reply.bytes[Wire::SAccessLevel_LogResult::Level]);
    levelActive = lpsLogResult.level; // the device's answer, whatever the result
    return lpsLogResult.errors;
}

// There is no logout command: a default password record goes through AccessLevel_Login, which also
// updates levelActive from the reply. The log result can be dropped because its errors field
// equals the returned code.
Base::KaErrors DeviceDriverK12X::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level 0, password 0
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

// Same masking and clearing order as the login, but levelActive is not touched. The result is kept
// in a local so that the request can be cleared before returning.
Base::KaErrors DeviceDriverK12X::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    using W = Wire::SAccessLevelOne_Password;
    W request{};
    {
        FieldCodec c = Kit().Writer(request);
        c.enum8(W::Level, lpsPassword.level);
        c.put_u16(W::Password, lpsPassword.password);
    }
    Base::KaErrors result;
    {
        const ScopedTraceSecret secret;
        result = Kit().WriteRecord(Command::AccessLevelOne_Password_Set, request);
    }
    request = {};
    return result;
}

// On any error levelActive keeps its previous value. The constructor relies on this call to obtain
// the first level and ignores the result.
Base::KaErrors DeviceDriverK12X::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    const auto result = Kit().ReadPlain<Wire::SAccessLevel_LogsStates>(Command::AccessLevel_LogsStates_Get,
                                                                       lpsStates, Wire::LogsStatesLayout);
    if (result == Base::no_errors)
        levelActive = lpsStates.serial.levelActive; // the PC's side is the serial one
    return result;
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                             AccessLevelOne_Settings& lpsSettings) {
    return Kit().Read<Wire::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Get,
                                                      DriverKit::Indexed(eLevel), lpsSettings,
                                                      Wire::LevelSettingsLayout);
}

// Takes no level argument, unlike the getter: whatever is sent comes from lpsSettings, through the
// same layout that decodes it.
Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return Kit().Write<Wire::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Set, lpsSettings,
                                                       Wire::LevelSettingsLayout);
}

} // namespace Corvane::Controlers

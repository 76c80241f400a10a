#pragma once

// Access levels of a controller of the K12X kind, written once over each
// model's records: login and logout, passwords, the login states, the
// settings of each level. A password travels only while the trace masks
// payloads, and no copy of it outlives the exchange.
//
// Where models differ, the model's traits say so:
//   Traits::LevelValidityOnWire  the level settings carry the two validity
//                                times (bytes 3 and 5); otherwise they are
//                                the host's own and a read leaves them.

#include <cstddef>
#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/family/CommandCodes.h"
#include "portlink/FieldCodec.h"
#include "portlink/Trace.h"

namespace Corvane::Controlers::Family {

namespace Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Request of 0xF0 (login and logout).
//   0  level   1  password (2, unaligned)
struct SAccessLevel_LoginParameters : WireRecord<3> {
    static constexpr std::size_t Level = 0, Password = 1;
};

// Reply of 0xF0.
//   0  result byte   1  the level now active
struct SAccessLevel_LogResult : WireRecord<2> {
    static constexpr std::size_t Result = 0, Level = 1;
};

// Request of 0xF1.
//   0, 1  0   2  level   3  the new password (2, unaligned)
struct SAccessLevelOne_Password : WireRecord<5> {
    static constexpr std::size_t Level = 2, Password = 3;
};

// Reply of 0xF2, no status byte: the front panel's state at 0, the serial
// line's at 4, each 4 bytes: active level, minimal level, time at the last
// command, time of validity.
struct SAccessLevel_LogsStates : WireRecord<8> {
    static constexpr std::size_t User = 0, Serial = 4, Side = 4;
    static constexpr std::size_t LevelActive = 0, LevelMinimal = 1, TimeAtLastCommand = 2, TimeOfValidity = 3;
};

// One side's state, at offset `at` of a reply (read only, single bytes).
template <class State> void LogStateLayout(const FieldCodec& c, std::size_t at, State& s) {
    using W = SAccessLevel_LogsStates;
    s.levelActive = static_cast<Base::EAccessLevels>(c.get_u8(at + W::LevelActive));
    s.levelMinimal = static_cast<Base::EAccessLevels>(c.get_u8(at + W::LevelMinimal));
    s.bTimeAtLastCommand = c.get_u8(at + W::TimeAtLastCommand);
    s.bTimeOfValidity = c.get_u8(at + W::TimeOfValidity);
}

// Reply of 0xF4 (request: the level as SSerial_GetIndexed) and request of 0xF5.
//   0  status (0 in a request)   1  level
//   2  front-panel password required   3  front-panel time of validity
//   4  serial-line password required   5  serial-line time of validity
//   6, 7  not used (3 and 5 too where the model carries no times)
struct SAccessLevelOne_Settings : WireRecord<8> {
    static constexpr std::size_t Level = 1, UserUsePassword = 2, UserTimeOfValidity = 3,
                                 SerialUsePassword = 4, SerialTimeOfValidity = 5;
};

template <bool WithValidity, class Settings> void LevelSettingsLayout(FieldCodec& c, Settings& s) {
    using W = SAccessLevelOne_Settings;
    c.enum8(W::Level, s.level);
    c.boolean(W::UserUsePassword, s.user_bfUsePassword);
    c.boolean(W::SerialUsePassword, s.serial_bfUsePassword);
    if constexpr (WithValidity) {
        c.u8(W::UserTimeOfValidity, s.user_bTimeOfValidity);
        c.u8(W::SerialTimeOfValidity, s.serial_bTimeOfValidity);
    }
}

static_assert(sizeof(SAccessLevel_LoginParameters) == 3);
static_assert(sizeof(SAccessLevel_LogResult) == 2);
static_assert(sizeof(SAccessLevelOne_Password) == 5);
static_assert(sizeof(SAccessLevel_LogsStates) == 8);
static_assert(SAccessLevel_LogsStates::Serial + SAccessLevel_LogsStates::Side ==
              SAccessLevel_LogsStates::Size);

} // namespace Wire

template <class Traits> struct Access {
    using KaErrors = Base::KaErrors;
    using FieldCodec = DriverKit::FieldCodec;

    // A login or logout that gets an answer sets levelActive to the level the
    // device reports, whatever the result; without an answer both the result
    // and result.errors are write_data_fail.
    template <class Password, class Result>
    static KaErrors Login(DriverKit kit, Base::EAccessLevels& levelActive, Password& password,
                          Result& result) {
        using Q = Wire::SAccessLevel_LoginParameters;
        using R = Wire::SAccessLevel_LogResult;
        Q request{};
        R reply{};
        {
            FieldCodec c = kit.Writer(request);
            c.enum8(Q::Level, password.level);
            c.put_u16(Q::Password, password.password);
        }
        KaErrors exchanged;
        {
            const Telvik::IO::CommunicationInterfaces::ScopedTraceSecret secret;
            // Both bytes: a reply without the level is no login.
            exchanged = kit.Exchange(Command::AccessLevel_Login, request, reply, R::Size);
        }
        // No copy of the password outlives the exchange (a plain assignment the
        // compiler may leave out, the record being dead by then).
        Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
        if (exchanged != Base::no_errors) {
            result.errors = Base::write_data_fail;
            return Base::write_data_fail;
        }
        result.errors = DriverKit::Result(reply.bytes[R::Result]);
        result.level = static_cast<Base::EAccessLevels>(reply.bytes[R::Level]);
        levelActive = result.level; // the device's answer, whatever the result
        return result.errors;
    }

    template <class Password> static KaErrors PasswordSet(DriverKit kit, Password& password) {
        using Q = Wire::SAccessLevelOne_Password;
        Q request{};
        {
            FieldCodec c = kit.Writer(request);
            c.enum8(Q::Level, password.level);
            c.put_u16(Q::Password, password.password);
        }
        KaErrors result;
        {
            const Telvik::IO::CommunicationInterfaces::ScopedTraceSecret secret;
            result = kit.WriteRecord(Command::AccessLevelOne_Password_Set, request);
        }
        Telvik::IO::CommunicationInterfaces::WipeSecret(&request, sizeof request);
        return result;
    }

    // levelActive takes the serial line's level (the PC's side).
    template <class States>
    static KaErrors LogsStatesGet(DriverKit kit, Base::EAccessLevels& levelActive, States& states) {
        using R = Wire::SAccessLevel_LogsStates;
        return kit.ReadPlain<R>(Command::AccessLevel_LogsStates_Get, states,
                                [&levelActive](const FieldCodec& c, States& s) {
                                    Wire::LogStateLayout(c, R::User, s.user);
                                    Wire::LogStateLayout(c, R::Serial, s.serial);
                                    levelActive = s.serial.levelActive;
                                });
    }

    template <class Settings>
    static KaErrors SettingsGet(DriverKit kit, Base::EAccessLevels level, Settings& s) {
        const auto request = DriverKit::Indexed(level);
        return kit.ReadAnswering<Wire::SAccessLevelOne_Settings>(
            Command::AccessLevelOne_Settings_Get, request,
            {Wire::SAccessLevelOne_Settings::Level, request.bytes[DriverKit::SSerial_GetIndexed::Index]}, s,
            Wire::LevelSettingsLayout<Traits::LevelValidityOnWire, Settings>);
    }
    template <class Settings> static KaErrors SettingsSet(DriverKit kit, Settings& s) {
        return kit.Write<Wire::SAccessLevelOne_Settings>(
            Command::AccessLevelOne_Settings_Set, s,
            Wire::LevelSettingsLayout<Traits::LevelValidityOnWire, Settings>);
    }
};

} // namespace Corvane::Controlers::Family

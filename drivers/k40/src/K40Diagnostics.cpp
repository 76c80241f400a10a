// Diagnostics: error states and the device test, tracked values, power
// monitoring, and the state values of the running program.

#include "K40Patterns.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireDiagnostics.h"

namespace Corvane::Controlers {

using namespace K40;
using FieldCodec = K40Patterns::FieldCodec;

namespace {

constexpr std::uint8_t CmdErrorStates = 0x50, CmdExecuteTest = 0x51;
constexpr std::uint8_t CmdTrackedGlobalAll = 0x62, CmdTrackedMonitored = 0x64, CmdTrackedClear = 0x65;
constexpr std::uint8_t CmdRunningState = 0x76;
constexpr std::uint8_t CmdPowerSettingsGet = 0xA8, CmdPowerSettingsSet = 0xA9, CmdPowerRuntime = 0xAA;

void ErrorStatesLayout(FieldCodec& c, ErrorStates& e) {
    auto& s = e.settings;
    c.u8(0, s.bErrors);
    c.u8(1, s.bWarnings);
    c.u8(2, s.producer_bMannedErrors);
    c.u8(3, s.groups_bErrors);
    c.u8(4, s.groups_bActualGroupErrors);
    c.u8(5, s.inputsAnalog_bErrors);
    c.u8(6, s.inputsBinary_bErrors);
    c.u8(7, s.outputAnalog_bErrors);
    for (std::size_t i = 0; i < s.inputsAnalog_Channels.size(); ++i) {
        c.u8(8 + 2 * i, s.inputsAnalog_Channels[i].bErrors);
        c.u8(9 + 2 * i, s.inputsAnalog_Channels[i].bCalibrationErrors);
    }
    for (std::size_t i = 0; i < s.outputBinary_abErrors.size(); ++i)
        c.u8(16 + i, s.outputBinary_abErrors[i]);
    c.u8(24, s.deviceSettings_Errors);
    c.u8(25, s.devicePrinter_Errors);
    c.u8(26, s.deviceNetwork_bErrors);
    c.u8(27, s.powerCheck_bErrors);
    c.u8(29, e.programs.bSettingsErrors);
    c.u8(30, e.programs.bStateErrors);
    c.u8(31, e.record.bErrors);
    auto& r = e.runtime;
    c.u8(32, r.bErrors);
    c.u8(33, r.bWarnings);
    c.u8(34, r.rtc_bWarnings);
    c.u8(35, r.powerCheck.bErrors);
    c.u8(36, r.powerCheck.bWarning);
    for (std::size_t i = 0; i < 3; ++i) {
        c.u8(37 + i, r.powerCheck.phases_abFailureDurationOn[i]);
        c.u8(40 + i, r.powerCheck.phases_abFailureDurationOff[i]);
    }
    for (std::size_t i = 0; i < r.measure.inputsAnalog_Channels.size(); ++i) {
        auto& ch = r.measure.inputsAnalog_Channels[i];
        const std::size_t at = 43 + 8 * i;
        c.u8(at + 0, ch.bErrors);
        c.u8(at + 1, ch.bWarnings);
        c.u8(at + 2, ch.bConvertIsTooHigh);
        c.u8(at + 3, ch.bConvertIsTooLow);
        c.u8(at + 4, ch.bValueIsTooHigh);
        c.u8(at + 5, ch.bValueIsTooLow);
    }
    c.u8(75, r.measure.KTY.bErrors);
    c.u8(76, r.measure.KTY.bWarnings);
    c.u8(77, r.measure.KTY.bValueIsTooHigh);
    c.u8(78, r.measure.KTY.bValueIsTooLow);
    c.u8(79, r.programState.bWarnings);
    c.u8(80, r.programState.bErrors);
}

void MonitoredLayout(FieldCodec& c, Info_TrackedValues_Monitored& m) {
    c.i16(4, m.iMinEnvTemperature);
    c.i16(6, m.iMaxEnvTemperature);
    for (std::size_t i = 0; i < 4; ++i) {
        c.i16(8 + 2 * i, m.aiMinimalValue[i]);
        c.i16(16 + 2 * i, m.aiMaximalValue[i]);
    }
    c.u32(24, m.dwRunningTime);
    c.u32(28, m.dwClearingTime);
    for (std::size_t i = 0; i < m.adwRelaysTimes.size(); ++i)
        c.u32(32 + 4 * i, m.adwRelaysTimes[i]);
}

void GlobalAllLayout(FieldCodec& c, Info_TrackedValues_GlobalAll& g) {
    c.u8(1, g.global.bActualIndex);
    c.u32(4, g.global.dwCountOfTurnOn);
    c.u32(8, g.global.dwProgramRunCount);
    for (std::size_t i = 0; i < g.turnOnOff.size(); ++i) {
        const std::size_t at =
            Wire::SInfo_TrackedValues_GlobalAll::FirstTimes + Wire::SInfo_TurnOnOff_Times::Size * i;
        c.u32(at + Wire::SInfo_TurnOnOff_Times::TurnOn, g.turnOnOff[i].dwTurnOn);
        c.u32(at + Wire::SInfo_TurnOnOff_Times::TurnOff, g.turnOnOff[i].dwTurnOff);
    }
}

void PowerSettingsLayout(FieldCodec& c, PowerMeasure_Settings& p) {
    c.u8(1, p.bCount);
    for (std::size_t i = 0; i < p.phase.size(); ++i)
        c.boolean(2 + i, p.phase[i]);
    c.u32(12, p.dwTimeOfChange);
}

void PowerRuntimeLayout(FieldCodec& c, PowerMeasure_Runtime& p) {
    for (std::size_t i = 0; i < p.abChannelCounter.size(); ++i)
        c.u8(i, p.abChannelCounter[i]);
    c.u8(3, p.bWarning);
    for (std::size_t i = 0; i < p.abTestsResults.size(); ++i)
        c.u8(4 + i, p.abTestsResults[i]);
}

void RunningStateLayout(FieldCodec& c, RunningProgram_StateValues& v) {
    c.enum8(0, v.readProgramFlag);
    c.u32(1, v.steps.dwPeriodTime);
    c.u32(5, v.steps.dwProgramStopTime);
    for (std::size_t i = 0; i < 4; ++i) {
        c.i16(9 + 2 * i, v.steps.aiGoalValue[i]);
        c.u8(17 + i, v.steps.abValueReached[i]);
    }
    c.u8(21, v.steps.bLastRiseStep);
    c.u8(22, v.steps.bFirstFallStep);
    K40Patterns::boolean1(c, 23, v.steps.bfSignalizeThisStep);
    c.u32(25, v.runtime.dwTimeOfStep);
    c.u32(29, v.runtime.dwTimeOfProgram);
}

} // namespace

Base::KaErrors DeviceDriverK40::Test_ErrorStates_Get(ErrorStates& lpsStates) {
    return K40Patterns::ReadPlain<Wire::SErrorStates>(
        *this, CmdErrorStates, [&](FieldCodec& c) { ErrorStatesLayout(c, lpsStates); });
}

Base::KaErrors DeviceDriverK40::Test_ExecuteTest() {
    return K40Patterns::Action(*this, CmdExecuteTest);
}

Base::KaErrors DeviceDriverK40::RunningProgram_StateValues_Get(RunningProgram_StateValues& lpsValues) {
    return K40Patterns::ReadPlain<Wire::SRunningProgram_StateValues>(
        *this, CmdRunningState, [&](FieldCodec& c) { RunningStateLayout(c, lpsValues); });
}

Base::KaErrors DeviceDriverK40::Info_TrackedValues_GlobalAll_Get(Info_TrackedValues_GlobalAll& lpsValues) {
    return K40Patterns::ReadStatus<Wire::SInfo_TrackedValues_GlobalAll>(
        *this, CmdTrackedGlobalAll, [&](FieldCodec& c, Base::KaErrors status) {
            lpsValues.global.errors = status;
            GlobalAllLayout(c, lpsValues);
        });
}

Base::KaErrors DeviceDriverK40::Info_TrackedValues_Monitored_Get(EInfoRecordType recType,
                                                                 Info_TrackedValues_Monitored& lpsValues) {
    return K40Patterns::ReadStatus<Wire::SInfo_TrackedValues_Monitored>(
        *this, CmdTrackedMonitored, K40Patterns::Indexed(recType), [&](FieldCodec& c, Base::KaErrors status) {
            lpsValues.errors = status;
            MonitoredLayout(c, lpsValues);
        });
}

Base::KaErrors DeviceDriverK40::Info_TrackedValues_Clear(EInfoRecordType recType) {
    // An action, but a lost exchange is reported as a failed read.
    Base::Wire::SSerialResult reply{};
    if (K40Patterns::Exchange(*this, CmdTrackedClear, K40Patterns::Indexed(recType), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    return K40Patterns::Result(reply.bytes[0]);
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Settings_Get(PowerMeasure_Settings& lpsSettings) {
    return K40Patterns::ReadStatus<Wire::SPowerMeasure_Settings>(*this, CmdPowerSettingsGet,
                                                                 [&](FieldCodec& c, Base::KaErrors status) {
                                                                     lpsSettings.errors = status;
                                                                     PowerSettingsLayout(c, lpsSettings);
                                                                 });
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Settings_Set(PowerMeasure_Settings& lpsSettings) {
    return K40Patterns::Write<Wire::SPowerMeasure_Settings>(
        *this, CmdPowerSettingsSet, [&](FieldCodec& c) { PowerSettingsLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Runtime_Get(PowerMeasure_Runtime& lpsRuntime) {
    return K40Patterns::ReadPlain<Wire::SPowerMeasure_Runtime>(
        *this, CmdPowerRuntime, [&](FieldCodec& c) { PowerRuntimeLayout(c, lpsRuntime); });
}

} // namespace Corvane::Controlers

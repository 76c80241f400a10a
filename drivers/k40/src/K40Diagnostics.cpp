// Diagnostics: error states and the device test, tracked values, power
// monitoring, and the state values of the running program.

#include "K40Commands.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireDiagnostics.h"

namespace Corvane::Controlers {

using namespace K40;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverK40::Test_ErrorStates_Get(ErrorStates& lpsStates) {
    // The error states are the data of this reply and not its status: no_errors here means that
    // they were read, not that the device has none to report.
    return Kit().ReadPlain<Wire::SErrorStates>(Command::Test_ErrorStates_Get, lpsStates,
                                               Wire::ErrorStatesLayout);
}

Base::KaErrors DeviceDriverK40::Test_ExecuteTest() {
    // Sends no request data and fills no record; the returned status is all the caller learns
    // here. The error states are a separate read.
    return Kit().Action(Command::Test_ExecuteTest);
}

Base::KaErrors DeviceDriverK40::RunningProgram_StateValues_Get(RunningProgram_StateValues& lpsValues) {
    // A plain read as well: without a status byte in the reply, the result covers the exchange
    // alone.
    return Kit().ReadPlain<Wire::SRunningProgram_StateValues>(Command::RunningProgram_StateValues_Get,
                                                              lpsValues, Wire::RunningStateLayout);
}

Base::KaErrors DeviceDriverK40::Info_TrackedValues_GlobalAll_Get(Info_TrackedValues_GlobalAll& lpsValues) {
    return Kit().ReadStatus<Wire::SInfo_TrackedValues_GlobalAll>(Command::Info_TrackedValues_GlobalAll_Get,
                                                                 [&](FieldCodec& c, Base::KaErrors status) {
                                                                     // The status is kept in the nested global record, so
                                                                     // the decoder stores it by hand before the layout
                                                                     // runs.
                                                                     lpsValues.global.errors = status;
                                                                     // Not conditional on the status: the values are
                                                                     // decoded from an error reply too, so callers should
                                                                     // look at the result first.
                                                                     Wire::GlobalAllLayout(c, lpsValues);
                                                                 });
}

Base::KaErrors DeviceDriverK40::Info_TrackedValues_Monitored_Get(EInfoRecordType recType,
                                                                 Info_TrackedValues_Monitored& lpsValues) {
    // The record type takes the place of an index in the request, so one command serves the
    // different kinds of monitored records.
    return Kit().Read<Wire::SInfo_TrackedValues_Monitored>(Command::Info_TrackedValues_Monitored_Get,
                                                           DriverKit::Indexed(recType), lpsValues,
                                                           Wire::MonitoredLayout);
}

// Goes through the raw exchange because the usual write pattern would report a lost exchange as
// write_data_fail.
Base::KaErrors DeviceDriverK40::Info_TrackedValues_Clear(EInfoRecordType recType) {
    // An action, but a lost exchange is reported as a failed read.
    Base::Wire::SSerialResult reply{};
    // Whatever error the exchange itself returned is replaced by read_data_fail, and the reply is
    // not looked at.
    if (Kit().Exchange(Command::Info_TrackedValues_Clear, DriverKit::Indexed(recType), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    // Reached only after a completed exchange; before that the zeroed reply would pass for a
    // status byte of 0. The byte is decoded with Result, the decoder for actions and writes, not
    // the one for settings reads.
    return DriverKit::Result(reply.bytes[Base::Wire::SSerialResult::Status]);
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Settings_Get(PowerMeasure_Settings& lpsSettings) {
    // No index is sent, as there is one settings record for the device; the setter below uses the
    // same layout in the other direction.
    return Kit().Read<Wire::SPowerMeasure_Settings>(Command::PowerMeasure_Settings_Get, lpsSettings,
                                                    Wire::PowerSettingsLayout);
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Settings_Set(PowerMeasure_Settings& lpsSettings) {
    return Kit().Write<Wire::SPowerMeasure_Settings>(Command::PowerMeasure_Settings_Set, lpsSettings,
                                                     Wire::PowerSettingsLayout);
}

Base::KaErrors DeviceDriverK40::PowerMeasure_Runtime_Get(PowerMeasure_Runtime& lpsRuntime) {
    // Runtime values come without a status byte, unlike the settings above, so only a failed
    // exchange shows up in the result.
    return Kit().ReadPlain<Wire::SPowerMeasure_Runtime>(Command::PowerMeasure_Runtime_Get, lpsRuntime,
                                                        Wire::PowerRuntimeLayout);
}

} // namespace Corvane::Controlers

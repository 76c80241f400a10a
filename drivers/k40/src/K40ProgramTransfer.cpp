// Programs between the host and a K40: one header, step or relay set at a
// time (0x80 to 0x87), the program lock (0x83), whole programs as one long
// transfer, and the settings of all programs (0x70, 0x71).

#include <cstddef>
#include <cstdint>

#include "K40Commands.h"
#include "driverbase/LongTransferGuard.h"
#include "driverk40/DeviceDriverK40.h"
#include "hostcontrols/KaTexts.h"
#include "wire/WirePrograms.h"

namespace Corvane::Controlers {

namespace {

using Base::KaErrors;
using Telvik::IO::CommunicationInterfaces::FieldCodec;
namespace W = K40::Wire;
namespace Command = K40::Command;

// Parts of a whole program: the header, the step slots, the relays.
constexpr std::int32_t ProgramParts = static_cast<std::int32_t>(K40::ProgramOne::StepSlots) + 2;

} // namespace

// ---- settings of all programs ----

DeviceDriverK40::KaErrors
DeviceDriverK40::ProgramsGlobal_Settings_Get(K40::ProgramsGlobal_Settings& lpsSettings) {
    return Kit().Read<W::SProgramsGlobal_Settings>(Command::ProgramsGlobal_Settings_Get, lpsSettings,
                                                   W::GlobalSettingsLayout);
}

DeviceDriverK40::KaErrors
DeviceDriverK40::ProgramsGlobal_Settings_Set(K40::ProgramsGlobal_Settings& lpsSettings) {
    return Kit().Write<W::SProgramsGlobal_Settings>(Command::ProgramsGlobal_Settings_Set, lpsSettings,
                                                    W::GlobalSettingsLayout);
}

// ---- single parts ----

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Header_Get(std::uint8_t bProgramNumber,
                                                                 K40::ProgramOne_Header& lpsHeader) {
    // Another program's header is never taken for this one.
    return Kit().ReadAnswering<W::SProgramOne_Header>(
        Command::ProgramOne_Header_Get, DriverKit::Indexed(bProgramNumber),
        {W::SProgramOne_Header::ProgramNumber, bProgramNumber}, lpsHeader, W::HeaderLayout,
        Base::index_read_invalid);
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Header_Set(K40::ProgramOne_Header& lpsHeader) {
    // The header alone says which program is written.
    return Kit().Write<W::SProgramOne_Header>(Command::ProgramOne_Header_Set, lpsHeader, W::HeaderLayout);
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Step_Get(std::uint8_t bProgramNumber,
                                                               std::uint8_t bStepNumber,
                                                               K40::ProgramOne_Step& lpsStep) {
    W::SProgramOne_Step_Request request{};
    auto q = Kit().Writer(request);
    q.put_u8(W::SProgramOne_Step_Request::ProgramNumber, bProgramNumber);
    q.put_u8(W::SProgramOne_Step_Request::StepNumber, bStepNumber);
    W::SProgramOne_Step reply{};
    if (Kit().Exchange(Command::ProgramOne_Step_Get, request, reply) != Base::no_errors)
        return Base::read_data_fail;

    auto c = Kit().Reader(reply);
    lpsStep.errors = DriverKit::ReadSettings(c.get_u8(W::SProgramOne_Step::Status));
    if (c.get_u8(W::SProgramOne_Step::ProgramNumber) == bProgramNumber &&
        c.get_u8(W::SProgramOne_Step::StepNumber) == bStepNumber)
        W::StepLayout(c, lpsStep);
    else {
        // Another step's answer: its exchange counts as failed.
        Kit().OtherItem();
        if (lpsStep.errors == Base::no_errors) lpsStep.errors = Base::index_read_invalid;
    }
    lpsStep.bStepIndex = bStepNumber;
    return lpsStep.errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Step_Set(std::uint8_t bProgramNumber,
                                                               std::uint8_t bStepNumber,
                                                               K40::ProgramOne_Step& lpsStep) {
    return Kit().Write<W::SProgramOne_Step>(Command::ProgramOne_Step_Set, [&](FieldCodec& c) {
        W::StepLayout(c, lpsStep);
        // The slot written is the arguments', not the step's own bStepIndex.
        c.put_u8(W::SProgramOne_Step::ProgramNumber, bProgramNumber);
        c.put_u8(W::SProgramOne_Step::StepNumber, bStepNumber);
    });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_RelaysAll_Get(std::uint8_t bProgramNumber,
                                                                    K40::ProgramOne_RelaysAll& lpsRelays) {
    W::SProgramOne_RelaysAll reply{};
    if (Kit().Exchange(Command::ProgramOne_RelaysAll_Get, DriverKit::Indexed(bProgramNumber), reply) !=
        Base::no_errors)
        return Base::read_data_fail;

    auto c = Kit().Reader(reply);
    lpsRelays.errors = DriverKit::ReadSettings(c.get_u8(W::SProgramOne_RelaysAll::Status));
    if (c.get_u8(W::SProgramOne_RelaysAll::ProgramNumber) != bProgramNumber) {
        Kit().OtherItem();
        if (lpsRelays.errors == Base::no_errors) lpsRelays.errors = Base::index_read_invalid;
        return lpsRelays.errors;
    }
    W::RelaysLayout(c, lpsRelays);
    return lpsRelays.errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_RelaysAll_Set(std::uint8_t bProgramNumber,
                                                                    K40::ProgramOne_RelaysAll& lpsRelays) {
    return Kit().Write<W::SProgramOne_RelaysAll>(Command::ProgramOne_RelaysAll_Set, [&](FieldCodec& c) {
        c.put_u8(W::SProgramOne_RelaysAll::ProgramNumber, bProgramNumber);
        W::RelaysLayout(c, lpsRelays);
    });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Lock_Set(std::uint32_t dwProgramNumber,
                                                               Base::EAccessLevels prgLock) {
    return Kit().Write<W::SProgramOne_Lock_Change>(Command::ProgramOne_Lock_Set, [&](FieldCodec& c) {
        c.put_u8(W::SProgramOne_Lock_Change::ProgramNumber, static_cast<std::uint8_t>(dwProgramNumber));
        c.enum8(W::SProgramOne_Lock_Change::Lock, prgLock);
    });
}

// ---- whole programs ----

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Get(std::uint32_t dwProgramNumber,
                                                          K40::ProgramOne& program) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramReading, ProgramParts);
    const auto n = static_cast<std::uint8_t>(dwProgramNumber);

    DriverKit::TwiceOrThrow([&] { return ProgramOne_Header_Get(n, program.header); });
    transfer.set_Value(1);
    // Every slot, whatever the header's step count.
    for (std::size_t i = 0; i < K40::ProgramOne::StepSlots; ++i) {
        DriverKit::TwiceOrThrow(
            [&] { return ProgramOne_Step_Get(n, static_cast<std::uint8_t>(i), program.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgramParts);
    DriverKit::TwiceOrThrow([&] { return ProgramOne_RelaysAll_Get(n, program.relays); });
    return Base::no_errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Set(std::uint32_t dwProgramNumber,
                                                          K40::ProgramOne& program) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramWriting, ProgramParts);
    // Steps and relays go to this number; the header to its own bProgramNumber.
    const auto n = static_cast<std::uint8_t>(dwProgramNumber);

    // Only a lost exchange is tried again here: the device's own answer to
    // the header (a lock, say) is taken as it stands.
    KaErrors r = ProgramOne_Header_Set(program.header);
    if (r == Base::write_data_fail) {
        r = ProgramOne_Header_Set(program.header);
        if (r == Base::write_data_fail) throw Base::Exception_DeviceNotRespond();
    }
    // A program the device will not let us write: nothing more is sent. The
    // guard still restores the refresh and closes the window.
    if (r == Base::write_access_denied) return r;

    transfer.set_Value(1);
    for (std::size_t i = 0; i < K40::ProgramOne::StepSlots; ++i) {
        r = DriverKit::TwiceOrThrow(
            [&] { return ProgramOne_Step_Set(n, static_cast<std::uint8_t>(i), program.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgramParts);
    r = DriverKit::TwiceOrThrow([&] { return ProgramOne_RelaysAll_Set(n, program.relays); });
    return r;
}

} // namespace Corvane::Controlers

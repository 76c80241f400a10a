// Programs between the host and a K12X: one header, step or relay at a time
// (0x80 to 0x87), whole programs as one long transfer, and the settings of
// all programs (0x70, 0x71).

#include <cstddef>
#include <cstdint>

#include "K12XCommands.h"
#include "driverbase/LongTransferGuard.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "hostcontrols/KaTexts.h"
#include "wire/WirePrograms.h"

namespace Corvane::Controlers {

using namespace K12X;
using Base::KaErrors;
using FieldCodec = DriverKit::FieldCodec;

namespace {

// The progress of a whole program: the header, the nine slots, then the relays.
constexpr std::int32_t ProgressLast = static_cast<std::int32_t>(ProgramOne::StepSlots) + 2;

} // namespace

// ---- settings of all programs ----

KaErrors DeviceDriverK12X::ProgramsGlobal_Settings_Get(ProgramsGlobal_Settings& lpsSettings) {
    return Kit().Read<Wire::SProgramsSettings_Constants>(Command::ProgramsGlobal_Settings_Get, lpsSettings,
                                                         Wire::GlobalSettingsLayout);
}

KaErrors DeviceDriverK12X::ProgramsGlobal_Settings_Set(ProgramsGlobal_Settings& lpsSettings) {
    return Kit().Write<Wire::SProgramsSettings_Constants>(Command::ProgramsGlobal_Settings_Set, lpsSettings,
                                                          Wire::GlobalSettingsLayout);
}

// ---- single parts ----

KaErrors DeviceDriverK12X::ProgramOne_Header_Get(std::uint8_t bProgramNumber, ProgramOne_Header& lpsHeader) {
    // Another program's header is never taken for this one.
    return Kit().ReadAnswering<Wire::SProgramOne_Header>(
        Command::ProgramOne_Header_Get, DriverKit::Indexed(bProgramNumber),
        {Wire::SProgramOne_Header::ProgramNumber, bProgramNumber}, lpsHeader, Wire::HeaderLayout,
        Base::index_read_invalid);
}

KaErrors DeviceDriverK12X::ProgramOne_Header_Set(ProgramOne_Header& lpsHeader) {
    return Kit().Write<Wire::SProgramOne_Header>(Command::ProgramOne_Header_Set, lpsHeader,
                                                 Wire::HeaderLayout);
}

KaErrors DeviceDriverK12X::ProgramOne_Step_Set(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                               ProgramOne_Step& lpsStep) {
    using W = Wire::SProgramOne_Step;
    return Kit().Write<W>(Command::ProgramOne_Step_Set, [&](FieldCodec& c) {
        Wire::StepLayout(c, lpsStep);
        c.put_u8(W::ProgramNumber, bProgramNumber);
        c.put_u8(W::StepNumber, bStepNumber);
    });
}

KaErrors DeviceDriverK12X::ProgramOne_Step_Get(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                               ProgramOne_Step& lpsStep) {
    using W = Wire::SProgramOne_Step;
    Wire::SProgramOne_Step_Request request{};
    auto q = Kit().Writer(request);
    q.put_u8(Wire::SProgramOne_Step_Request::ProgramNumber, bProgramNumber);
    q.put_u8(Wire::SProgramOne_Step_Request::StepNumber, bStepNumber);
    W reply{};
    if (Kit().Exchange(Command::ProgramOne_Step_Get, request, reply) != Base::no_errors)
        return Base::read_data_fail;

    auto c = Kit().Reader(reply);
    if (c.get_u8(W::ProgramNumber) == bProgramNumber && c.get_u8(W::StepNumber) == bStepNumber) {
        Wire::StepLayout(c, lpsStep);
        lpsStep.errors = DriverKit::ReadSettings(c.get_u8(W::Status));
    } else {
        Kit().OtherItem();
        // Another step's data is never taken for this one, and an earlier
        // data_record_corrupted (which counts as success) does not hide it.
        if (Base::KaErrors_Decoder::IsSuccess(lpsStep.errors)) lpsStep.errors = Base::index_read_invalid;
    }
    return lpsStep.errors;
}

KaErrors DeviceDriverK12X::ProgramOne_RelaysAll_Get(std::uint8_t bProgramNumber,
                                                    ProgramOne_RelaysAll& lpsRelays) {
    using W = Wire::SProgramOne_Relay;
    for (std::size_t i = 0; i < lpsRelays.relays.size(); ++i) {
        Wire::SProgramOne_RelayRequest request{};
        request.bytes[Wire::SProgramOne_RelayRequest::ProgramNumber] = bProgramNumber;
        request.bytes[Wire::SProgramOne_RelayRequest::RelayIndex] = static_cast<std::uint8_t>(i);
        W reply{};
        DriverKit kit = Kit();
        if (kit.Exchange(Command::ProgramOne_Relay_Get, request, reply, W::RelayIndex + 1) != Base::no_errors)
            return Base::read_data_fail;
        auto c = kit.Reader(reply);
        // Another program's or relay's answer is never taken for this one.
        if (c.get_u8(W::ProgramNumber) != bProgramNumber || c.get_u8(W::RelayIndex) != i)
            return kit.OtherItem(Base::index_read_invalid);
        auto& relay = lpsRelays.relays[i];
        relay.programFunction = RelayFunction_FromMcu(c.get_u8(W::Function));
        relay.bRelayIndex = static_cast<std::uint8_t>(i);
        Wire::RelayParametersLayout(c, relay.programFunction, relay);
    }
    return lpsRelays.errors;
}

KaErrors DeviceDriverK12X::ProgramOne_RelaysAll_Set(std::uint8_t bProgramNumber,
                                                    ProgramOne_RelaysAll& lpsRelays) {
    using W = Wire::SProgramOne_Relay;
    KaErrors failure = Base::no_errors, notice = Base::no_errors;
    for (auto& relay : lpsRelays.relays) {
        const KaErrors r = Kit().Write<W>(Command::ProgramOne_Relay_Set, [&](FieldCodec& c) {
            c.put_u8(W::ProgramNumber, bProgramNumber);
            c.put_u8(W::RelayIndex, relay.bRelayIndex);
            c.put_u8(W::Function, RelayFunction_ToMcu(relay.programFunction));
            Wire::RelayParametersLayout(c, relay.programFunction, relay);
        });
        if (r == Base::write_data_fail) return r;
        // Each answer on its own: result bytes combined would make a refusal
        // read as something else, or as success.
        if (!Base::KaErrors_Decoder::IsSuccess(r)) {
            if (failure == Base::no_errors) failure = r;
        } else if (r != Base::no_errors && notice == Base::no_errors) {
            notice = r;
        }
    }
    return failure != Base::no_errors ? failure : notice;
}

// ---- whole programs ----

KaErrors DeviceDriverK12X::ProgramOne_Get(std::uint32_t dwProgramNumber, ProgramOne& lpcProgram,
                                          bool ShowProgress) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramReading, ProgressLast,
                               ShowProgress);
    const auto n = static_cast<std::uint8_t>(dwProgramNumber);

    DriverKit::TwiceOrThrow([&] { return ProgramOne_Header_Get(n, lpcProgram.header); });
    transfer.set_Value(1);
    // Every slot, whatever the header's step count.
    for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) {
        DriverKit::TwiceOrThrow(
            [&] { return ProgramOne_Step_Get(n, static_cast<std::uint8_t>(i), lpcProgram.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgressLast);
    DriverKit::TwiceOrThrow([&] { return ProgramOne_RelaysAll_Get(n, lpcProgram.relays); });
    return Base::no_errors;
}

KaErrors DeviceDriverK12X::ProgramOne_Get(std::uint32_t dwProgramNumber, ProgramOne& lpcProgram) {
    return ProgramOne_Get(dwProgramNumber, lpcProgram, true);
}

KaErrors DeviceDriverK12X::ProgramOne_Set(std::uint32_t dwProgramNumber, ProgramOne& lpcProgram,
                                          bool ShowProgress) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramWriting, ProgressLast,
                               ShowProgress);
    // Steps and relays go to this number; the header to its own bProgramNumber.
    const auto n = static_cast<std::uint8_t>(dwProgramNumber);

    // Only a lost exchange is tried again: the device's own answer to the
    // header (a lock, say) is taken as it stands.
    KaErrors r = ProgramOne_Header_Set(lpcProgram.header);
    if (r == Base::write_data_fail) {
        r = ProgramOne_Header_Set(lpcProgram.header);
        if (r == Base::write_data_fail) throw Base::Exception_DeviceNotRespond();
    }
    // A program the device will not let us write: nothing more is sent.
    if (r == Base::write_access_denied) return r;

    transfer.set_Value(1);
    for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) {
        DriverKit::TwiceOrThrow(
            [&] { return ProgramOne_Step_Set(n, static_cast<std::uint8_t>(i), lpcProgram.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgressLast);
    return DriverKit::TwiceOrThrow([&] { return ProgramOne_RelaysAll_Set(n, lpcProgram.relays); });
}

KaErrors DeviceDriverK12X::ProgramOne_Set(std::uint32_t dwProgramNumber, ProgramOne& lpcProgram) {
    return ProgramOne_Set(dwProgramNumber, lpcProgram, true);
}

} // namespace Corvane::Controlers

// Programs between the host and a K40: one header, step or relay set at a
// time (0x80 to 0x87), the program lock (0x83), whole programs as one long
// transfer, and the settings of all programs (0x70, 0x71).

#include <cstddef>
#include <cstdint>

#include "driverbase/LongTransferGuard.h"
#include "driverk40/DeviceDriverK40.h"
#include "K40Patterns.h"
#include "hostcontrols/KaTexts.h"
#include "wire/WirePrograms.h"

namespace Corvane::Controlers {

namespace {

using Base::KaErrors;
using Base::KaErrors_Decoder;
using Telvik::IO::CommunicationInterfaces::FieldCodec;
namespace W = K40::Wire;
using P = K40::K40Patterns;

constexpr std::uint8_t cmdProgramsGlobal_Get = 0x70;
constexpr std::uint8_t cmdProgramsGlobal_Set = 0x71;
constexpr std::uint8_t cmdHeader_Get = 0x80;
constexpr std::uint8_t cmdHeader_Set = 0x81;
constexpr std::uint8_t cmdLock_Set = 0x83;
constexpr std::uint8_t cmdStep_Get = 0x84;
constexpr std::uint8_t cmdStep_Set = 0x85;
constexpr std::uint8_t cmdRelaysAll_Get = 0x86;
constexpr std::uint8_t cmdRelaysAll_Set = 0x87;

// Parts of a whole program: the header, the step slots, the relays.
constexpr std::int32_t ProgramParts = static_cast<std::int32_t>(K40::ProgramOne::StepSlots) + 2;

// ---- layouts, one per record for both directions ----

// Header bytes 1 to 19; the status byte is the caller's.
void HeaderLayout(FieldCodec& c, K40::ProgramOne_Header& h) {
    c.enum8(W::SProgramOne_Header::Validity, h.validity);
    c.enum8(W::SProgramOne_Header::Lock, h.prgLock);
    c.enum8(W::SProgramOne_Header::ProgramType, h.programType);
    c.u8(W::SProgramOne_Header::StepsCount, h.bStepsCount);
    c.u8(W::SProgramOne_Header::ProgramNumber, h.bProgramNumber);
    c.u32(W::SProgramOne_Header::RunCount, h.dwRunCount);
    c.u32(W::SProgramOne_Header::LastModify, h.dwLastModify);
    c.u32(W::SProgramOne_Header::LastRunning, h.dwLastRunning);
}

// Step bytes 1 to 5 and the value area. The type comes first, so the value
// area follows the type byte of a reply when reading and the step's own type
// when writing; a type that is neither leaves the area alone (zero in a
// request, ignored in a reply).
void StepLayout(FieldCodec& c, K40::ProgramOne_Step& s) {
    c.enum8(W::SProgramOne_Step::ProgramType, s.programType);
    c.enum8(W::SProgramOne_Step::StepEtap, s.stepEtap);
    c.enum8(W::SProgramOne_Step::StepFlags, s.stepFlags);
    c.u16(W::SProgramOne_Step::StepTime, s.wStepTime);
    if (s.programType == K40::EProgramTypes::withTime) {
        for (std::size_t i = 0; i < s.valuesWithTime.aiGoalValues.size(); ++i)
            c.i16(W::SProgramOne_Step::Values + 2 * i, s.valuesWithTime.aiGoalValues[i]);
    } else if (s.programType == K40::EProgramTypes::withSlope) {
        c.i16(W::SProgramOne_Step::Slope, s.valuesWithSlope.iSlope);
        c.i16(W::SProgramOne_Step::GoalValue, s.valuesWithSlope.iGoalValue);
    }
}

// One relay at offset o of the relay set: its function, and the parameters
// of that function only. A two-byte variant leaves the other two bytes of the
// area alone: zero in a request, untouched in the host record on reading.
void RelayLayout(FieldCodec& c, std::size_t o, K40::ProgramOne_Relay& r) {
    using F = K40::ERelayProgramFunctions;
    using R = W::SProgramOne_Relay;
    c.enum8(o + R::Function, r.programFunction);
    // The index byte is written from the record; a read takes the relay's
    // place in the set instead.
    if (c.writing()) c.put_u8(o + R::RelayIndex, r.bRelayIndex);
    switch (r.programFunction) {
    case F::segments:
        c.u16(o + R::Params, r.segments.wStepSegments);
        break;
    case F::bands:
        c.u16(o + R::Params, r.band.wStepSegments);
        c.u8(o + R::ParamsHigh, r.band.bDeviationPlus);
        c.u8(o + R::ParamsTop, r.band.bDeviationMinus);
        break;
    case F::servo:
        c.i16(o + R::Params, r.servo.sValueOff);
        c.i16(o + R::ParamsHigh, r.servo.sValueOn);
        break;
    case F::watching:
        c.i16(o + R::Params, r.watching.sMaxValue);
        break;
    case F::cooler:
        c.i16(o + R::Params, r.cooler.sStartValue);
        break;
    case F::programStop:
        c.u16(o + R::Params, r.programStop.wStepSegments);
        break;
    default: // none, and functions above 6: the raw area
        c.u32(o + R::Params, r.dwFreeThisArea);
        break;
    }
}

void RelaysLayout(FieldCodec& c, K40::ProgramOne_RelaysAll& relays) {
    for (std::size_t i = 0; i < W::SProgramOne_RelaysAll::RelaysCount; ++i) {
        RelayLayout(c, W::SProgramOne_RelaysAll::RelayOffset(i), relays.relays[i]);
        if (c.reading()) relays.relays[i].bRelayIndex = static_cast<std::uint8_t>(i);
    }
}

void GlobalSettingsLayout(FieldCodec& c, K40::ProgramsGlobal_Settings& s) {
    using G = W::SProgramsGlobal_Settings;
    c.u8(G::TimeOfShutDown, s.bTimeOfShutDown);
    c.enum8(G::RecordSelected, s.recordSelected);
    c.enum8(G::PrintSelected, s.printSelected);
    c.enum8(G::ExitStepEtap, s.programExitStepEtap);
    c.u8(G::ShowOnDisplay, s.bShowOnDisplay);
    c.u8(G::RecordInterval, s.bRecordInterval);
    c.boolean(G::SoundOn, s.bfSoundOn);
    c.u8(G::RunRepeately, s.bRunRepeately);
    c.u32(G::TimeOfChange, s.dwTimeOfChange);
}

// One part of a whole-program transfer: tried, and tried once more when it
// fails; a second failure means the device is gone.
template <class Part> KaErrors TwiceOrThrow(Part&& part) {
    KaErrors r = part();
    if (KaErrors_Decoder::IsSuccess(r)) return r;
    r = part();
    if (KaErrors_Decoder::IsSuccess(r)) return r;
    throw Base::Exception_DeviceNotRespond();
}

} // namespace

// ---- settings of all programs ----

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramsGlobal_Settings_Get(K40::ProgramsGlobal_Settings& lpsSettings) {
    return P::ReadStatus<W::SProgramsGlobal_Settings>(*this, cmdProgramsGlobal_Get, [&](FieldCodec& c, KaErrors e) {
        lpsSettings.errors = e;
        GlobalSettingsLayout(c, lpsSettings);
    });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramsGlobal_Settings_Set(K40::ProgramsGlobal_Settings& lpsSettings) {
    return P::Write<W::SProgramsGlobal_Settings>(*this, cmdProgramsGlobal_Set,
                                                 [&](FieldCodec& c) { GlobalSettingsLayout(c, lpsSettings); });
}

// ---- single parts ----

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Header_Get(std::uint8_t bProgramNumber,
                                                                 K40::ProgramOne_Header& lpsHeader) {
    return P::ReadStatus<W::SProgramOne_Header>(*this, cmdHeader_Get, P::Indexed(bProgramNumber),
                                                [&](FieldCodec& c, KaErrors e) {
                                                    HeaderLayout(c, lpsHeader);
                                                    lpsHeader.errors = e; // the status last
                                                });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Header_Set(K40::ProgramOne_Header& lpsHeader) {
    // The header alone says which program is written.
    return P::Write<W::SProgramOne_Header>(*this, cmdHeader_Set, [&](FieldCodec& c) { HeaderLayout(c, lpsHeader); });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Step_Get(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                                               K40::ProgramOne_Step& lpsStep) {
    W::SProgramOne_Step_Request request{};
    auto q = Writer(request);
    q.put_u8(W::SProgramOne_Step_Request::ProgramNumber, bProgramNumber);
    q.put_u8(W::SProgramOne_Step_Request::StepNumber, bStepNumber);
    W::SProgramOne_Step reply{};
    if (P::Exchange(*this, cmdStep_Get, request, reply) != Base::no_errors) return Base::read_data_fail;

    auto c = Reader(reply);
    lpsStep.errors = P::ReadSettings(c.get_u8(W::SProgramOne_Step::Status));
    if (c.get_u8(W::SProgramOne_Step::ProgramNumber) == bProgramNumber &&
        c.get_u8(W::SProgramOne_Step::StepNumber) == bStepNumber)
        StepLayout(c, lpsStep);
    else if (lpsStep.errors == Base::no_errors)
        lpsStep.errors = Base::index_read_invalid;
    lpsStep.bStepIndex = bStepNumber;
    return lpsStep.errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Step_Set(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                                               K40::ProgramOne_Step& lpsStep) {
    return P::Write<W::SProgramOne_Step>(*this, cmdStep_Set, [&](FieldCodec& c) {
        StepLayout(c, lpsStep);
        // The slot written is the arguments', not the step's own bStepIndex.
        c.put_u8(W::SProgramOne_Step::ProgramNumber, bProgramNumber);
        c.put_u8(W::SProgramOne_Step::StepNumber, bStepNumber);
    });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_RelaysAll_Get(std::uint8_t bProgramNumber,
                                                                    K40::ProgramOne_RelaysAll& lpsRelays) {
    W::SProgramOne_RelaysAll reply{};
    if (P::Exchange(*this, cmdRelaysAll_Get, P::Indexed(bProgramNumber), reply) != Base::no_errors)
        return Base::read_data_fail;

    auto c = Reader(reply);
    lpsRelays.errors = P::ReadSettings(c.get_u8(W::SProgramOne_RelaysAll::Status));
    if (c.get_u8(W::SProgramOne_RelaysAll::ProgramNumber) != bProgramNumber) {
        if (lpsRelays.errors == Base::no_errors) lpsRelays.errors = Base::index_read_invalid;
        return lpsRelays.errors;
    }
    RelaysLayout(c, lpsRelays);
    return lpsRelays.errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_RelaysAll_Set(std::uint8_t bProgramNumber,
                                                                    K40::ProgramOne_RelaysAll& lpsRelays) {
    return P::Write<W::SProgramOne_RelaysAll>(*this, cmdRelaysAll_Set, [&](FieldCodec& c) {
        c.put_u8(W::SProgramOne_RelaysAll::ProgramNumber, bProgramNumber);
        RelaysLayout(c, lpsRelays);
    });
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Lock_Set(std::uint32_t dwProgramNumber,
                                                               Base::EAccessLevels prgLock) {
    return P::Write<W::SProgramOne_Lock_Change>(*this, cmdLock_Set, [&](FieldCodec& c) {
        c.put_u8(W::SProgramOne_Lock_Change::ProgramNumber, static_cast<std::uint8_t>(dwProgramNumber));
        c.enum8(W::SProgramOne_Lock_Change::Lock, prgLock);
    });
}

// ---- whole programs ----

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Get(std::uint32_t dwProgramNumber, K40::ProgramOne& program) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramReading, ProgramParts);
    const auto n = static_cast<std::uint8_t>(dwProgramNumber);

    TwiceOrThrow([&] { return ProgramOne_Header_Get(n, program.header); });
    transfer.set_Value(1);
    // Every slot, whatever the header's step count.
    for (std::size_t i = 0; i < K40::ProgramOne::StepSlots; ++i) {
        TwiceOrThrow([&] { return ProgramOne_Step_Get(n, static_cast<std::uint8_t>(i), program.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgramParts);
    TwiceOrThrow([&] { return ProgramOne_RelaysAll_Get(n, program.relays); });
    return Base::no_errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramOne_Set(std::uint32_t dwProgramNumber, K40::ProgramOne& program) {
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
        r = TwiceOrThrow([&] { return ProgramOne_Step_Set(n, static_cast<std::uint8_t>(i), program.steps[i]); });
        transfer.set_Value(static_cast<std::int32_t>(i) + 2);
    }
    transfer.set_Value(ProgramParts);
    r = TwiceOrThrow([&] { return ProgramOne_RelaysAll_Set(n, program.relays); });
    return r;
}

} // namespace Corvane::Controlers

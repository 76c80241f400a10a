// The P9 driver: construction, serial number, process value, regulation
// constants, service settings and goal value.

#include "driverp9/DeviceDriverP9.h"

#include "P9Commands.h"
#include "P9Exchange.h"
#include "wire/WireEquiterm.h"
#include "wire/WireP9.h"

namespace Corvane::Controlers {

namespace {
namespace W = P9::Wire;
namespace EW = P9::equiterm::Wire;
using Base::KaErrors;
using Base::KaErrors_Decoder;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
} // namespace

// The base is told to put off identification because a virtual call made inside a base constructor
// does not reach the derived class. Called from this body, Identify can reach the serial-number
// read below, which speaks the P9 frame.
DeviceDriverP9::DeviceDriverP9(DeviceDriverBase& lpcCommanderBase)
    : DeviceDriverBase(lpcCommanderBase, DeferIdentification) {
    Identify();
    // Taken from the generic driver, not from the identification just made. IsEquiterm rests on
    // this copy, so it must be in place before the first process-value read; later changes in the
    // generic driver do not reach it.
    commanderVersion = lpcCommanderBase.DeviceVersion();
}

DeviceDriverP9::~DeviceDriverP9() = default;

KaErrors DeviceDriverP9::Identification_SerialNumber_Get(Base::Identification_SerialNumber& lpsSernumber) {
    W::SSerialNumber reply;
    if (!Exchange(P9::cmdSerialNumber_Get, reply)) return Base::read_data_fail;
    lpsSernumber.dwNumber = Reader(reply).get_u16(W::SSerialNumber::Number);
    lpsSernumber.dwTime = 0;
    return Base::no_errors;
}

// ---- process value ----

KaErrors DeviceDriverP9::MeasuredValues_P9_Get(EW::SMeasuredAndGoalValue_equiterm* lpsValue) {
    // The pointer's type selects the overload and with it the reply form that Exchange expects;
    // the command is the same for both. The pointer is dereferenced unchecked, so it must not be
    // null.
    return Exchange(P9::cmdMeasuredValues_Get, *lpsValue) ? Base::no_errors : Base::read_data_fail;
}

KaErrors DeviceDriverP9::MeasuredValues_P9_Get(W::SMeasuredAndGoalValue* lpsValue) {
    return Exchange(P9::cmdMeasuredValues_Get, *lpsValue) ? Base::no_errors : Base::read_data_fail;
}

KaErrors DeviceDriverP9::Interoperability_ProcesValues_Get(P9::Interoperability_ProcesValues_P9& lpsValue) {
    lpsValue.header.errors = Base::no_errors;
    lpsValue.band.bfActive = true;
    // The values are taken whether the read succeeded or not: a failed read
    // leaves the reply cleared, so they become 0.
    if (IsEquiterm()) {
        using R = EW::SMeasuredAndGoalValue_equiterm;
        // Left without an initializer because Exchange clears the reply; the zeros after a failed
        // read depend on that.
        R reply;
        const KaErrors result = MeasuredValues_P9_Get(&reply);
        const FieldCodec c = Reader(reply);
        // Read as signed, so a value below zero survives: the 16 bits 0xFFF6 become -10 and not
        // 65526 before the decimals are applied.
        lpsValue.band.rValueMeasured = ConvertToFloat(c.get_i16(R::Measured), R::Decimals);
        lpsValue.band.rValueTarget = ConvertToFloat(c.get_i16(R::Target), R::Decimals);
        lpsValue.header.bProcessState = c.get_u8(R::ProcessState);
        // The time alone goes through the little-endian view: the bytes 0x10 0x0E give 0x0E10,
        // that is 3600. The fields above keep the codec's own order.
        lpsValue.header.dwSecTime = W::LE(c).get_u16(R::Time);
        return result;
    }
    using R = W::SMeasuredAndGoalValue;
    R reply;
    const KaErrors result = MeasuredValues_P9_Get(&reply);
    const FieldCodec c = Reader(reply);
    lpsValue.band.rValueMeasured = ConvertToFloat(c.get_i16(R::Measured), R::Decimals);
    lpsValue.band.rValueTarget = ConvertToFloat(c.get_i16(R::Goal), R::Decimals);
    return result;
}

// ---- regulation constants ----

KaErrors DeviceDriverP9::RegulationConstants_Get(P9::RegulationConstants& lpsConstants) {
    W::SRegulationConstants constants;
    W::SRegulationType type;
    W::SAllowedDeviation deviation;
    // The chain stops at the first exchange that fails. Nothing has been copied by then, so the
    // caller cannot end up with new constants beside an old deviation.
    if (!Exchange(P9::cmdRegulationConstants_Get, constants) || !Exchange(P9::cmdRegulationType_Get, type) ||
        !Exchange(P9::cmdAllowedDeviation_Get, deviation))
        return Base::read_data_fail;
    FieldCodec c1 = Reader(constants), c2 = Reader(type), c3 = Reader(deviation);
    // The same layout functions serve both directions: with a Reader they fill the record, with a
    // Writer they fill the request. A change to a layout therefore alters the read and the write
    // together.
    W::RegulationConstantsLayout(c1, lpsConstants);
    W::RegulationTypeLayout(c2, lpsConstants);
    W::AllowedDeviationLayout(c3, lpsConstants);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::RegulationConstants_Set(P9::RegulationConstants& lpsConstants) {
    // The requests start out empty, so bytes that a layout does not fill go out as zero and not as
    // leftover stack content.
    W::SRegulationConstants constants{};
    W::SRegulationType type{};
    W::SAllowedDeviation deviation{};
    FieldCodec c1 = Writer(constants), c2 = Writer(type), c3 = Writer(deviation);
    W::RegulationConstantsLayout(c1, lpsConstants);
    W::RegulationTypeLayout(c2, lpsConstants);
    W::AllowedDeviationLayout(c3, lpsConstants);
    // Only the last status is the result: a refused first or second write
    // does not stop the next one.
    std::uint8_t status = 0;
    // A missing answer stops the chain, but nothing is rolled back. If the second write gets no
    // answer, the constants may already be in force while the deviation was not sent.
    if (!Write(P9::cmdRegulationConstants_Set, constants, status) ||
        !Write(P9::cmdRegulationType_Set, type, status) ||
        !Write(P9::cmdAllowedDeviation_Set, deviation, status))
        return Base::operation_fail;
    return KaErrors_Decoder::ByteToErrorsIterop(status);
}

// ---- service settings ----

KaErrors DeviceDriverP9::ServiceSettings_Values_Get(P9::ServiceSettings_Values& lpsSettings) {
    W::SServiceSettings_Values service;
    W::SSignMeze_Values sign;
    W::SLimits limits;
    if (!Exchange(P9::cmdServiceSettings_Get, service) || !Exchange(P9::cmdSignMeze_Get, sign) ||
        !Exchange(P9::cmdLimits_Get, limits))
        return Base::read_data_fail;
    FieldCodec c1 = Reader(service), c2 = Reader(sign), c3 = Reader(limits);
    W::ServiceSettingsLayout(c1, lpsSettings);
    W::SignMezeLayout(c2, lpsSettings);
    W::LimitsLayout(c3, lpsSettings);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::ServiceSettings_Values_Set(P9::ServiceSettings_Values& lpsSettings) {
    W::SServiceSettings_Values service{};
    W::SSignMeze_Values sign{};
    W::SLimits limits{};
    FieldCodec c1 = Writer(service), c2 = Writer(sign), c3 = Writer(limits);
    W::ServiceSettingsLayout(c1, lpsSettings);
    W::SignMezeLayout(c2, lpsSettings);
    W::LimitsLayout(c3, lpsSettings);
    std::uint8_t status = 0;
    // Each write overwrites status, so the decoded result speaks for the limits alone; a refusal
    // of the first two blocks shows only when the settings are read back.
    if (!Write(P9::cmdServiceSettings_Set, service, status) || !Write(P9::cmdSignMeze_Set, sign, status) ||
        !Write(P9::cmdLimits_Set, limits, status))
        return Base::operation_fail;
    return KaErrors_Decoder::ByteToErrorsIterop(status);
}

// ---- goal value ----

KaErrors DeviceDriverP9::GoalValue_Get(P9::GoalValue& lpsGoalValue) {
    W::SGoalValue reply;
    if (!Exchange(P9::cmdGoalValue_Get, reply)) return Base::read_data_fail;
    // Taken as unsigned, while the process-value read takes its target as signed; the two agree up
    // to 32767.
    lpsGoalValue.wGoalValue = Reader(reply).get_u16(W::SGoalValue::Value);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::GoalValue_Set(P9::GoalValue& lpsGoalValue) {
    // A reply cut short must not clamp the value to a limit it never sent:
    // the transport copies only what came, so the highest limit starts at
    // the top of its range (and the lowest at 0).
    W::SMinMaxValues limits;
    W::LE(Writer(limits)).put_u16(W::SMinMaxValues::Highest, 0xFFFF);
    auto* channel = lpsComChannel();
    // Calls the channel directly because Exchange would clear the reply and wipe out the preset
    // maximum. A missing channel counts as a failed exchange, and no goal value is sent without an
    // answer about the limits.
    if (channel == nullptr || !channel->SendAndReceive(FrameFormat::P9, P9::cmdMinMaxValues_Get, &limits))
        return Base::operation_fail;
    const FieldCodec le = W::LE(Reader(limits));
    const std::uint16_t lowest = le.get_u16(W::SMinMaxValues::Lowest);
    const std::uint16_t highest = le.get_u16(W::SMinMaxValues::Highest);

    std::uint16_t value = lpsGoalValue.wGoalValue;
    // With limits 50 and 300, a goal of 500 becomes 300 and one of 20 becomes 50. With a minimum
    // of 400 above a maximum of 300, 350 first drops to 300 and then rises to 400.
    if (value > highest) value = highest;
    if (value < lowest) value = lowest; // applied last: a minimum above the maximum wins

    W::SGoalValue request{};
    FieldCodec w = Writer(request);
    // Byte 0 matters in the request only; GoalValue_Get uses the same struct for its reply and
    // does not look at it.
    w.put_u8(0, W::SGoalValue::RequestMarker);
    w.put_u16(W::SGoalValue::Value, value);
    std::uint8_t status = 0;
    if (!Write(P9::cmdGoalValue_Set, request, status)) return Base::operation_fail;
    // The status covers the write, not the clamping. A caller that needs the value really sent has
    // to read it back with GoalValue_Get.
    return KaErrors_Decoder::ByteToErrorsIterop(status);
}

} // namespace Corvane::Controlers

#include "driverbase/DeviceDriverBase.h"

#include <array>
#include <utility>

#include "portlink/StringConvertors.h"

namespace Corvane::Controlers {

using namespace Base;
using namespace Base::Wire;
using Telvik::Clock::ClockConvertors;
using Telvik::Clock::Info_DateTime;
using Telvik::Convertions::Endians::EndianTarget;
using Telvik::Convertions::Endians::EndianTypes;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Telvik::IO::CommunicationInterfaces::FieldCodec;

namespace {

// Command codes of the common command set.
constexpr std::uint8_t cmdVersion = 0x00;
constexpr std::uint8_t cmdConfiguration = 0x02;
constexpr std::uint8_t cmdSerialNumber = 0x04;
constexpr std::uint8_t cmdAddressGet = 0x06;
constexpr std::uint8_t cmdAddressSet = 0x07;
constexpr std::uint8_t cmdProcessStateGet = 0x10;
constexpr std::uint8_t cmdProcessStateSet = 0x11;
constexpr std::uint8_t cmdProcessValues = 0x12;
constexpr std::uint8_t cmdDateTimeGet = 0x60;
constexpr std::uint8_t cmdDateTimeSet = 0x61;

// ---- layouts: one function per record, used in both directions where they agree ----

// SIdentification_DeviceVersion after byte 0 (the byte order) has been applied.
void versionLayout(const FieldCodec& c, Identification_DeviceVersion& v) {
    v.bVersionMajor = c.get_u8(1);
    v.wVersionMinor = c.get_u16(2);
    v.deviceFamily = static_cast<DevicesFamily>(c.get_u16(4));
    v.bFamilyDerivation = c.get_u8(6);
    v.bInterfaceCommon = c.get_u8(7);
    v.bInterfaceDerivation = c.get_u8(8);
    // All eight bytes become characters, zero bytes included.
    std::array<std::uint8_t, 8> name{};
    c.get_bytes(9, name);
    v.lpszInterfaceName.clear();
    for (const std::uint8_t b : name) {
        if (b == 0)
            v.lpszInterfaceName.push_back('\0');
        else
            v.lpszInterfaceName += Telvik::Convertions::StringConvertors::ConvertTextToStringA(&b, 1);
    }
}

void versionP9Layout(const FieldCodec& c, Identification_DeviceVersion& v) {
    v.deviceFamily = static_cast<DevicesFamily>(c.get_u8(0));
    v.bFamilyDerivation = c.get_u8(1);
    v.wVersionMinor = c.get_u8(2);
    v.bVersionMajor = c.get_u8(3);
}

void configurationLayout(FieldCodec& c, Identification_DeviceConfiguration& r) {
    c.u8(0, r.bInputsAnalog_Count_Min);
    c.u8(1, r.bInputsAnalog_Count_Max);
    c.u8(2, r.bInputsAnalog_Types_Count);
    c.u8(3, r.bInputsBinary_Count_Min);
    c.u8(4, r.bInputsBinary_Count_Max);
    c.u8(5, r.bOutputsBinary_Count_Min);
    c.u8(6, r.bOutputsBinary_Count_Max);
    c.u8(7, r.bOutputsAnalog_Count_Min);
    c.u8(8, r.bOutputsAnalog_Count_Max);
    c.u8(9, r.bPrograms_Count);
    c.u8(10, r.bProgramsOne_Segments);
    c.u8(11, r.bProgramsOne_Steps);
    c.u8(12, r.bRecordDirectoryItems);
    c.u8(13, r.bDeviceFunctionality);
    c.u32(14, r.dwMaximalSerialSpeed);
}

// Reply of 0x04, request of 0x06.
void serialNumberLayout(FieldCodec& c, Identification_SerialNumber& s) {
    c.u32(0, s.dwNumber);
    c.u32(4, s.dwTime);
}

// Request of 0x07 (written only), in the order of one attempt.
void addressSetLayout(FieldCodec& c, Identification_SerialNumber& s, Identification_NetAddress& a) {
    c.u8(0, a.bAddress);
    c.u32(1, s.dwNumber);
    c.u32(5, s.dwTime);
}

// Reply of 0x10, request of 0x11. The status travels decoded one way and as
// the low byte of the result code the other.
void processStateLayout(FieldCodec& c, Interoperability_ProcessState& s) {
    c.enum8(0, s.command);
    c.u8(1, s.bAuxCommand);
    c.u8(2, s.bProcessNumber);
    c.u8(3, s.bProcessEtap);
    if (c.reading())
        s.errors = KaErrors_Decoder::ByteToErrorsIterop(c.get_u8(4));
    else
        c.put_u8(4, static_cast<std::uint8_t>(s.errors));
    c.u8(5, s.bReserved);
    c.u32(6, s.dwTotalTime);
    c.u32(10, s.dwEtapTime);
}

void processValuesLayout(const FieldCodec& c, Interoperability_ProcesValues& v) {
    v.header.dwSecTime = c.get_u32(0);
    v.header.errors = KaErrors_Decoder::ByteToErrorsIterop(c.get_u8(4));
    v.header.bProcessState = c.get_u8(5);
    v.header.bActiveProccess = c.get_u8(6);
    // The record holds at most 32 bands: a larger count is not followed past it.
    std::size_t count = c.get_u8(7);
    if (count > SInteroperability_ProcesValuesPC::MaxBands)
        count = SInteroperability_ProcesValuesPC::MaxBands;
    std::vector<Interoperability_ProcesValue_OneBand> bands(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at =
            SInteroperability_ProcesValuesPC::FirstBand + SInteroperability_ProcesValuesPC::BandSize * i;
        const std::uint8_t floatPoint = c.get_u8(at + 1);
        bands[i].bfActive = c.get_u8(at + 0) != 0;
        bands[i].rValueMeasured = DeviceDriverBase::ConvertToFloat(c.get_i16(at + 2), floatPoint);
        bands[i].rValueTarget = DeviceDriverBase::ConvertToFloat(c.get_i16(at + 4), floatPoint);
    }
    v.bands = std::move(bands);
}

void dateTimeSetLayout(FieldCodec& c, const Info_DateTime& t) {
    c.put_u8(0, t.bSecond);
    c.put_u8(1, t.bMinute);
    c.put_u8(2, t.bHour);
    c.put_u8(3, t.bDay);
    c.put_u8(4, t.bMonth);
    c.put_u8(5, static_cast<std::uint8_t>(t.wYear - 2000));
}

} // namespace

// ---- construction ----

DeviceDriverBase::DeviceDriverBase(Envelope envelope, bool bfCheckVersion)
    : DeviceDriverBase(std::move(envelope), DeferIdentification) {
    if (bfCheckVersion) Identify();
}

DeviceDriverBase::DeviceDriverBase(Envelope envelope, DeferIdentification_t)
    : lpsComChannelEnvelope(std::move(envelope)) {}

DeviceDriverBase::DeviceDriverBase(DeviceDriverBase& lpcCommanderBase, DeferIdentification_t)
    : DeviceDriverBase(lpcCommanderBase.ComChannel_Get(), DeferIdentification) {}

DeviceDriverBase::~DeviceDriverBase() = default;

void DeviceDriverBase::Identify() {
    if (identified_) return;
    identified_ = true;

    if (Identification_Version_Get(deviceVersion) != no_errors) {
        deviceVersion.deviceFamily = none;
        return;
    }
    identificationReads_.version = true;
    if (deviceVersion.deviceFamily != p9) {
        // Failed reads leave their records zero; whether each succeeded is kept.
        identificationReads_.serialNumber = Identification_SerialNumber_Get(deviceSerialNumber) == no_errors;
        identificationReads_.configuration =
            Identification_DeviceConfiguration_Get(deviceConfiguration) == no_errors;
    }
}

void DeviceDriverBase::ComChannel_Close() {
    if (!lpsComChannelEnvelope) return;
    CommunicationList::Channel_Close(lpsComChannelEnvelope);
    lpsComChannelEnvelope.reset();
}

// ---- identification ----

KaErrors DeviceDriverBase::Identification_Version_Get(Identification_DeviceVersion& version) {
    SIdentification_DeviceVersion reply;
    if (ReadRecord(cmdVersion, reply) == no_errors) {
        // The byte order comes first: every other field is decoded in it.
        lpsComChannel()->Endian_Set(reply.bytes[0]);
        versionLayout(Reader(reply), version);
        return no_errors;
    }
    SIdentification_DeviceVersion_P9 replyP9;
    if (ReadRecordP9(cmdVersion, replyP9) == no_errors) {
        versionP9Layout(Reader(replyP9), version);
        return no_errors;
    }
    return read_data_fail;
}

KaErrors DeviceDriverBase::Identification_SerialNumber_Get(Identification_SerialNumber& serial) {
    SIdentification_SerialNumber reply;
    const KaErrors result = ReadRecord(cmdSerialNumber, reply);
    if (result != no_errors) return result;
    auto c = Reader(reply);
    serialNumberLayout(c, serial);
    return no_errors;
}

KaErrors
DeviceDriverBase::Identification_DeviceConfiguration_Get(Identification_DeviceConfiguration& configuration) {
    SIdentification_DeviceConfiguration reply;
    const KaErrors result = ReadRecord(cmdConfiguration, reply);
    if (result != no_errors) return result;
    auto c = Reader(reply);
    configurationLayout(c, configuration);
    return no_errors;
}

KaErrors DeviceDriverBase::Identification_Address_Get(Identification_SerialNumber& serial,
                                                      Identification_NetAddress& address) {
    SIdentification_SerialNumber request{};
    Identification_SerialNumber s = serial;
    auto w = Writer(request);
    serialNumberLayout(w, s);
    SDeviceNetAddress_Get reply;
    const KaErrors result = ReadRecord(cmdAddressGet, request, reply);
    if (result != no_errors) return result;
    address.bAddress = Reader(reply).get_u8(0);
    return no_errors;
}

KaErrors DeviceDriverBase::Identification_Address_Set(Identification_SerialNumber& serial,
                                                      Identification_NetAddress& address) {
    // The device's byte order is not known yet on the broadcast channel: try
    // least significant byte first, then most significant first.
    const auto attempt = [&](EndianTypes order, std::uint8_t& status) {
        SDeviceNetAddress_Set request{};
        auto w = FieldCodec::Writer(request, EndianTarget(order));
        addressSetLayout(w, serial, address);
        SSerialResult reply{};
        auto* channel = lpsComChannel();
        if (channel == nullptr || !channel->SendAndReceive_Data<SDeviceNetAddress_Set, SSerialResult>(
                                      cmdAddressSet, &reply, &request))
            return false;
        status = reply.bytes[0];
        return true;
    };

    std::uint8_t status = 0;
    if (!attempt(EndianTypes::Little, status)) status = 0xFD;
    if (status == 0) return no_errors;
    if (!attempt(EndianTypes::Big, status)) return write_data_fail;
    return KaErrors_Decoder::ByteToErrorsResult(status);
}

// ---- process control ----

KaErrors DeviceDriverBase::Interoperability_ProcessState_Get(Interoperability_ProcessState& state) {
    SInteroperability_ProcessState reply;
    const KaErrors result = ReadRecord(cmdProcessStateGet, reply);
    if (result != no_errors) return result;
    auto c = Reader(reply);
    processStateLayout(c, state);
    return state.errors;
}

KaErrors DeviceDriverBase::Interoperability_ProcessState_Set(Interoperability_ProcessState& state) {
    SInteroperability_ProcessState request{};
    Interoperability_ProcessState s = state;
    auto w = Writer(request);
    processStateLayout(w, s);
    return WriteRecord(cmdProcessStateSet, request, &KaErrors_Decoder::ByteToErrorsIterop);
}

KaErrors DeviceDriverBase::Interoperability_ProcesValues_Get(Interoperability_ProcesValues& values) {
    SInteroperability_ProcesValuesPC reply;
    const KaErrors result = ReadRecord(cmdProcessValues, reply);
    if (result != no_errors) return result;
    processValuesLayout(Reader(reply), values);
    return values.header.errors;
}

// ---- clock ----

KaErrors DeviceDriverBase::Info_DateTime_Get(Info_DateTime& dateTime) {
    SInfo_DateTime_Get reply;
    const KaErrors result = ReadRecord(cmdDateTimeGet, reply);
    if (result != no_errors) return result;
    ClockConvertors::ConvertSecondsToTime(Reader(reply).get_u32(0), dateTime);
    return no_errors;
}

KaErrors DeviceDriverBase::Info_DateTime_Set(Info_DateTime& dateTime) {
    // The year travels as one byte counted from 2000.
    if (dateTime.wYear < 2000 || dateTime.wYear > 2000 + 255) return incorrect_operation;
    SInfo_DateTime request{};
    auto w = Writer(request);
    dateTimeSetLayout(w, dateTime);
    return WriteRecord(cmdDateTimeSet, request);
}

// ---- helpers and properties ----

float DeviceDriverBase::ConvertToFloat(std::int16_t sNumber, std::uint8_t bFloatPoint) noexcept {
    float value = static_cast<float>(sNumber);
    for (std::uint8_t i = 0; i < bFloatPoint; ++i)
        value /= 10.0f;
    return value;
}

std::uint16_t DeviceDriverBase::EndianChange_force(std::uint16_t wInput) noexcept {
    return static_cast<std::uint16_t>((wInput >> 8) | (wInput << 8));
}

std::optional<std::string> DeviceDriverBase::DevicePortName() const {
    if (!lpsComChannelEnvelope) return std::nullopt;
    return lpsComChannelEnvelope->PortName();
}

std::uint32_t DeviceDriverBase::DeviceAddress() const noexcept {
    return lpsComChannelEnvelope ? lpsComChannelEnvelope->DeviceAddress() : 0u;
}

std::vector<std::string> DeviceDriverBase::CommunicationInterface_DevicesList() {
    return CommunicationList::DevicesList();
}

} // namespace Corvane::Controlers

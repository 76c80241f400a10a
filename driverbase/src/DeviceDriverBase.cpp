/*
 * Talks to a device over a shared channel envelope: each operation sends a numbered command
 * through the exchange kit and turns the reply bytes into a plain record. The layout functions
 * hold the field order, and the operations return early when an exchange fails, so nothing is
 * decoded then. The version read has to come first, because it settles the byte order of the
 * channel in which the later multi-byte fields are read. Identify runs that read once and then,
 * unless the family is p9, the serial number and configuration reads. Closing the channel empties
 * the envelope for whoever shares it.
 */
#include "driverbase/DeviceDriverBase.h"

#include <array>
#include <utility>

#include "driverbase/CommandCodes.h"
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

// ---- layouts: one function per record, used in both directions where they agree ----

// SIdentification_DeviceVersion after byte 0 (the byte order) has been applied.
void versionLayout(const FieldCodec& c, Identification_DeviceVersion& v) {
    using W = SIdentification_DeviceVersion;
    v.bVersionMajor = c.get_u8(W::VersionMajor);
    v.wVersionMinor = c.get_u16(W::VersionMinor);
    // The family number is cast without a check, so a number that has no enumerator is kept as it
    // came and simply differs from p9 and none.
    v.deviceFamily = static_cast<DevicesFamily>(c.get_u16(W::Family));
    v.bFamilyDerivation = c.get_u8(W::FamilyDerivation);
    v.bInterfaceCommon = c.get_u8(W::InterfaceCommon);
    v.bInterfaceDerivation = c.get_u8(W::InterfaceDerivation);
    // All eight bytes become characters, zero bytes included.
    std::array<std::uint8_t, W::InterfaceNameWidth> name{};
    c.get_bytes(W::InterfaceName, name);
    v.lpszInterfaceName.clear();
    // Each byte is converted on its own, so the text can grow longer than eight bytes: 0xE9
    // becomes the two bytes 0xC3 0xA9. Zero bytes are pushed directly, which keeps the characters
    // after them in place.
    for (const std::uint8_t b : name) {
        if (b == 0)
            v.lpszInterfaceName.push_back('\0');
        else
            v.lpszInterfaceName += Telvik::Convertions::StringConvertors::ConvertTextToStringA(&b, 1);
    }
}

// The fields read here are single bytes widened into the wider record, so the byte order of the
// channel has no effect on them. The interface numbers and the interface name are not part of this
// reply and keep whatever the caller's record held.
void versionP9Layout(const FieldCodec& c, Identification_DeviceVersion& v) {
    using W = SIdentification_DeviceVersion_P9;
    v.deviceFamily = static_cast<DevicesFamily>(c.get_u8(W::Family));
    v.bFamilyDerivation = c.get_u8(W::FamilyDerivation);
    v.wVersionMinor = c.get_u8(W::VersionMinor);
    v.bVersionMajor = c.get_u8(W::VersionMajor);
}

// The codec's two-way calls take each field by reference and fill it when the codec is a reader.
// The fourteen single bytes do not depend on the byte order; the serial speed at the end does.
void configurationLayout(FieldCodec& c, Identification_DeviceConfiguration& r) {
    using W = SIdentification_DeviceConfiguration;
    c.u8(W::InputsAnalog_Count_Min, r.bInputsAnalog_Count_Min);
    c.u8(W::InputsAnalog_Count_Max, r.bInputsAnalog_Count_Max);
    c.u8(W::InputsAnalog_Types_Count, r.bInputsAnalog_Types_Count);
    c.u8(W::InputsBinary_Count_Min, r.bInputsBinary_Count_Min);
    c.u8(W::InputsBinary_Count_Max, r.bInputsBinary_Count_Max);
    c.u8(W::OutputsBinary_Count_Min, r.bOutputsBinary_Count_Min);
    c.u8(W::OutputsBinary_Count_Max, r.bOutputsBinary_Count_Max);
    c.u8(W::OutputsAnalog_Count_Min, r.bOutputsAnalog_Count_Min);
    c.u8(W::OutputsAnalog_Count_Max, r.bOutputsAnalog_Count_Max);
    c.u8(W::Programs_Count, r.bPrograms_Count);
    c.u8(W::ProgramsOne_Segments, r.bProgramsOne_Segments);
    c.u8(W::ProgramsOne_Steps, r.bProgramsOne_Steps);
    c.u8(W::RecordDirectoryItems, r.bRecordDirectoryItems);
    c.u8(W::DeviceFunctionality, r.bDeviceFunctionality);
    c.u32(W::MaximalSerialSpeed, r.dwMaximalSerialSpeed);
}

// Reply of 0x04, request of 0x06.
void serialNumberLayout(FieldCodec& c, Identification_SerialNumber& s) {
    // The same two calls fill the record from the reply with a reader and fill the request from
    // the record with a writer, so a change of field or order here affects both commands.
    c.u32(SIdentification_SerialNumber::Number, s.dwNumber);
    c.u32(SIdentification_SerialNumber::Time, s.dwTime);
}

// Request of 0x07 (written only), in the order of one attempt.
void addressSetLayout(FieldCodec& c, Identification_SerialNumber& s, Identification_NetAddress& a) {
    // The byte order comes with the codec, so the same layout serves both attempts. The address is
    // one byte and looks the same in each; only the number and the time are turned round.
    c.u8(SDeviceNetAddress_Set::Address, a.bAddress);
    c.u32(SDeviceNetAddress_Set::Number, s.dwNumber);
    c.u32(SDeviceNetAddress_Set::Time, s.dwTime);
}

// Reply of 0x10, request of 0x11. The status travels decoded one way and as
// the low byte of the result code the other.
void processStateLayout(FieldCodec& c, Interoperability_ProcessState& s) {
    using W = SInteroperability_ProcessState;
    c.enum8(W::Command, s.command);
    c.u8(W::AuxCommand, s.bAuxCommand);
    c.u8(W::ProcessNumber, s.bProcessNumber);
    c.u8(W::ProcessEtap, s.bProcessEtap);
    // The two directions are not mirror images. A byte of 0x82 is read as
    // introp_no_running_process, while writing sends the low byte of the enumerator, so
    // introp_system_error goes out as 0xE2 and not as the 0x80 it is decoded from.
    if (c.reading())
        s.errors = KaErrors_Decoder::ByteToErrorsIterop(c.get_u8(W::Status));
    else
        c.put_u8(W::Status, static_cast<std::uint8_t>(s.errors));
    c.u8(W::Reserved, s.bReserved);
    c.u32(W::TotalTime, s.dwTotalTime);
    c.u32(W::EtapTime, s.dwEtapTime);
}

void processValuesLayout(const FieldCodec& c, Interoperability_ProcesValues& v) {
    using W = SInteroperability_ProcesValuesPC;
    v.header.dwSecTime = c.get_u32(W::SecTime);
    v.header.errors = KaErrors_Decoder::ByteToErrorsIterop(c.get_u8(W::Status));
    v.header.bProcessState = c.get_u8(W::ProcessState);
    v.header.bActiveProccess = c.get_u8(W::ActiveProccess);
    // The record holds at most 32 bands: a larger count is not followed past it.
    std::size_t count = c.get_u8(W::BandCount);
    if (count > W::MaxBands) count = W::MaxBands;
    // The list is built aside and moved in at the end, replacing any earlier bands as a whole. A
    // count of zero still gives a list, an empty one, which differs from a record that was never
    // filled.
    std::vector<Interoperability_ProcesValue_OneBand> bands(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Bands lie back to back after the header. With a header of 8 bytes and 6 bytes for each
        // band, band 31 starts at 8 + 6 * 31 = 194 and ends with the 200-byte record.
        const std::size_t at = W::FirstBand + W::BandSize * i;
        const std::uint8_t floatPoint = c.get_u8(at + W::BandFloatPoint);
        bands[i].bfActive = c.get_u8(at + W::BandActive) != 0;
        // One decimal-place count serves both numbers of a band: with a count of 1, a measured
        // -215 becomes -21.5 and a target of 300 becomes 30.
        bands[i].rValueMeasured =
            DeviceDriverBase::ConvertToFloat(c.get_i16(at + W::BandMeasured), floatPoint);
        bands[i].rValueTarget = DeviceDriverBase::ConvertToFloat(c.get_i16(at + W::BandTarget), floatPoint);
    }
    v.bands = std::move(bands);
}

void dateTimeSetLayout(FieldCodec& c, const Info_DateTime& t) {
    using W = SInfo_DateTime;
    c.put_u8(W::Second, t.bSecond);
    c.put_u8(W::Minute, t.bMinute);
    c.put_u8(W::Hour, t.bHour);
    c.put_u8(W::Day, t.bDay);
    c.put_u8(W::Month, t.bMonth);
    // The cast keeps only the low byte, so 2014 is sent as 14 but 2256 would be sent as 0. The
    // caller has to check the range first, as Info_DateTime_Set does.
    c.put_u8(W::Year, static_cast<std::uint8_t>(t.wYear - W::YearBase));
}

} // namespace

// ---- construction ----

DeviceDriverBase::DeviceDriverBase(Envelope envelope, bool bfCheckVersion)
    : DeviceDriverBase(std::move(envelope), DeferIdentification) {
    // Virtual calls made while this constructor runs reach this class's own reads, not those of a
    // derived driver. A derived driver therefore uses the deferring constructor and calls Identify
    // itself.
    if (bfCheckVersion) Identify();
}

DeviceDriverBase::DeviceDriverBase(Envelope envelope, bool bfCheckVersion, FrameFormat formatFirst)
    : DeviceDriverBase(std::move(envelope), DeferIdentification) {
    // Has to be stored before Identify, since the version read asks FormatFirst which format to
    // try first.
    formatFirst_ = formatFirst;
    if (bfCheckVersion) Identify();
}

// Sends nothing. The derived constructor calls Identify once its own members exist, so that its
// overrides are the ones used.
DeviceDriverBase::DeviceDriverBase(Envelope envelope, DeferIdentification_t)
    : lpsComChannelEnvelope(std::move(envelope)) {}

// Only the envelope is taken over, and both drivers then share it. The identification, the
// preferred format and the switches of the other driver are not copied, so the new driver has to
// identify the device again.
DeviceDriverBase::DeviceDriverBase(DeviceDriverBase& lpcCommanderBase, DeferIdentification_t)
    : DeviceDriverBase(lpcCommanderBase.ComChannel_Get(), DeferIdentification) {}

DeviceDriverBase::~DeviceDriverBase() = default;

void DeviceDriverBase::Identify() {
    if (identified_) return;
    // Set before the first exchange, so a failed identification is not repeated by a later call
    // either.
    identified_ = true;

    // Without a version reply the family is none and the two further reads are skipped, which
    // leaves all three read flags false. A driver without a channel ends here too.
    if (Identification_Version_Get(deviceVersion) != no_errors) {
        deviceVersion.deviceFamily = none;
        return;
    }
    identificationReads_.version = true;
    // The family decides here, not the format that answered: a device found through the P9 request
    // but with another family number is still asked for its serial number and configuration.
    if (deviceVersion.deviceFamily != p9) {
        // Failed reads leave their records zero; whether each succeeded is kept.
        identificationReads_.serialNumber = Identification_SerialNumber_Get(deviceSerialNumber) == no_errors;
        identificationReads_.configuration =
            Identification_DeviceConfiguration_Get(deviceConfiguration) == no_errors;
    }
}

void DeviceDriverBase::ComChannel_Close() {
    if (!lpsComChannelEnvelope) return;
    // Closing comes before the reset because the envelope is shared: other drivers holding it must
    // find it without a channel, while this driver also drops its own pointer. That dropped
    // pointer is what makes a second call return at once.
    CommunicationList::Channel_Close(lpsComChannelEnvelope);
    lpsComChannelEnvelope.reset();
}

// ---- identification ----

FrameFormat DeviceDriverBase::FormatFirst() const noexcept {
    const auto* channel = lpsComChannel();
    std::optional<FrameFormat> heard;
    if (channel != nullptr) {
        // This method is noexcept, so an exception leaving it would end the program. A channel
        // that throws is treated as one that has heard nothing.
        try {
            heard = channel->FormatAnswered();
        } catch (...) {
        }
    }
    // What the channel has really heard wins over the format the host named, and the main format
    // is used when neither is known.
    return heard.value_or(formatFirst_.value_or(FrameFormat::Main));
}

KaErrors DeviceDriverBase::Identification_Version_Get(Identification_DeviceVersion& version) {
    const auto main = [&] {
        SIdentification_DeviceVersion reply;
        if (Kit().Exchange(Command::Identification_Version_Get, reply) != no_errors) return false;
        // The byte order comes first: every other field is decoded in it.
        lpsComChannel()->Endian_Set(reply.bytes[SIdentification_DeviceVersion::ByteOrder]);
        versionLayout(Reader(reply), version);
        return true;
    };
    const auto p9 = [&] {
        SIdentification_DeviceVersion_P9 reply;
        // The P9 format is asked for this exchange only. The byte order of the channel is left
        // alone, unlike in the main-format read above.
        if (Kit(FrameFormat::P9).Exchange(Command::Identification_Version_Get, reply) != no_errors) return false;
        versionP9Layout(Reader(reply), version);
        return true;
    };
    // The second format is tried only when the first gives no usable reply, so a right first guess
    // costs one exchange. A wrong guess costs time but does not lose the device.
    const bool answered = FormatFirst() == FrameFormat::P9 ? p9() || main() : main() || p9();
    return answered ? no_errors : read_data_fail;
}

KaErrors DeviceDriverBase::Identification_SerialNumber_Get(Identification_SerialNumber& serial) {
    SIdentification_SerialNumber reply;
    const KaErrors result = Kit().Exchange(Command::Identification_SerialNumber_Get, reply);
    // Returning before the decoding leaves the caller's record as it was. Identify relies on this
    // for a failed read to keep the record at its initial zeros.
    if (result != no_errors) return result;
    auto c = Reader(reply);
    serialNumberLayout(c, serial);
    return no_errors;
}

KaErrors
DeviceDriverBase::Identification_DeviceConfiguration_Get(Identification_DeviceConfiguration& configuration) {
    SIdentification_DeviceConfiguration reply;
    const KaErrors result = Kit().Exchange(Command::Identification_DeviceConfiguration_Get, reply);
    // As with the serial number, a failed exchange leaves the caller's configuration untouched.
    if (result != no_errors) return result;
    auto c = Reader(reply);
    configurationLayout(c, configuration);
    return no_errors;
}

KaErrors DeviceDriverBase::Identification_Address_Get(Identification_SerialNumber& serial,
                                                      Identification_NetAddress& address) {
    SIdentification_SerialNumber request{};
    // The two-way layout needs a record it may change, so it works on a copy and the caller's
    // serial number stays out of its reach.
    Identification_SerialNumber s = serial;
    auto w = Writer(request);
    serialNumberLayout(w, s);
    SDeviceNetAddress_Get reply;
    const KaErrors result = Kit().Exchange(Command::Identification_Address_Get, request, reply);
    if (result != no_errors) return result;
    address.bAddress = Reader(reply).get_u8(SDeviceNetAddress_Get::Address);
    return no_errors;
}

KaErrors DeviceDriverBase::Identification_Address_Set(Identification_SerialNumber& serial,
                                                      Identification_NetAddress& address) {
    // The device's byte order is not known yet on the broadcast channel: try
    // least significant byte first, then most significant first.
    const auto attempt = [&](EndianTypes order, std::uint8_t& status) {
        SDeviceNetAddress_Set request{};
        // The order is fixed by the attempt and not taken from the channel, so whatever the
        // channel was set to before plays no part here.
        auto w = FieldCodec::Writer(request, EndianTarget(order));
        addressSetLayout(w, serial, address);
        SSerialResult reply{};
        if (Kit().Exchange(Command::Identification_Address_Set, request, reply) != no_errors) return false;
        status = reply.bytes[SSerialResult::Status];
        return true;
    };

    // An unanswered first attempt counts as a refusal: the second one follows.
    constexpr std::uint8_t NoAnswer = 0xFD;
    // NoAnswer only has to be non-zero: the second attempt either overwrites it or ends in
    // write_data_fail, so it is not decoded. Any other non-zero status, even 0x80, also leads to
    // the second attempt, and there 0x80 decodes to no_errors.
    std::uint8_t status = 0;
    if (!attempt(EndianTypes::Little, status)) status = NoAnswer;
    if (status == 0) return no_errors;
    if (!attempt(EndianTypes::Big, status)) return write_data_fail;
    return KaErrors_Decoder::ByteToErrorsResult(status);
}

// ---- process control ----

KaErrors DeviceDriverBase::Interoperability_ProcessState_Get(Interoperability_ProcessState& state) {
    SInteroperability_ProcessState reply;
    const KaErrors result = Kit().Exchange(Command::Interoperability_ProcessState_Get, reply);
    if (result != no_errors) return result;
    auto c = Reader(reply);
    processStateLayout(c, state);
    // A reply that arrived can still give a code other than no_errors, and the record is filled in
    // that case. A status of 0x05 comes back as the value 5, a device state; only a failed
    // exchange leaves the record untouched.
    return state.errors;
}

KaErrors DeviceDriverBase::Interoperability_ProcessState_Set(Interoperability_ProcessState& state) {
    SInteroperability_ProcessState request{};
    Interoperability_ProcessState s = state;
    auto w = Writer(request);
    processStateLayout(w, s);
    // Iterop selects the process control decoding of the status byte, in which 0x81 means that
    // another process is running. ByteToErrorsResult would turn the same byte into no_errors.
    return Kit().WriteRecord(Command::Interoperability_ProcessState_Set, request, DriverKit::Iterop);
}

KaErrors DeviceDriverBase::Interoperability_ProcesValues_Get(Interoperability_ProcesValues& values) {
    SInteroperability_ProcesValuesPC reply;
    const KaErrors result = Kit().Exchange(Command::Interoperability_ProcesValues_Get, reply);
    if (result != no_errors) return result;
    processValuesLayout(Reader(reply), values);
    // The status inside the record is the result, so the bands are already decoded even when an
    // error such as introp_system_error is returned.
    return values.header.errors;
}

// ---- clock ----

KaErrors DeviceDriverBase::Info_DateTime_Get(Info_DateTime& dateTime) {
    SInfo_DateTime_Get reply;
    const KaErrors result = Kit().Exchange(Command::Info_DateTime_Get, reply);
    if (result != no_errors) return result;
    ClockConvertors::ConvertSecondsToTime(Reader(reply).get_u32(SInfo_DateTime_Get::Time), dateTime);
    return no_errors;
}

KaErrors DeviceDriverBase::Info_DateTime_Set(Info_DateTime& dateTime) {
    // The year travels as one byte counted from 2000.
    constexpr int first = SInfo_DateTime::YearBase, last = SInfo_DateTime::YearBase + 255;
    // Refused before anything is sent. Without this check 2256 would travel as byte 0 and set the
    // device to 2000, and 1999 would travel as 255.
    if (dateTime.wYear < first || dateTime.wYear > last) return incorrect_operation;
    SInfo_DateTime request{};
    auto w = Writer(request);
    dateTimeSetLayout(w, dateTime);
    return Kit().WriteRecord(Command::Info_DateTime_Set, request);
}

// ---- the exchange kit ----

Telvik::IO::CommunicationInterfaces::CommunicationChannel* DriverKit::Channel() const noexcept {
    // Asked of the driver at each call rather than kept in the kit.
    return driver_.lpsComChannel();
}

Base::KaErrors DriverKit::OtherItem(KaErrors result) const noexcept {
    // Marks the last exchange as refused when there is a channel and hands the result back
    // unchanged, so a caller can return it in the same statement.
    if (auto* channel = Channel()) channel->LastExchange_Refuse();
    return result;
}

EndianTarget DriverKit::Order() const noexcept {
    return driver_.ChannelOrder();
}

// ---- helpers and properties ----

float DeviceDriverBase::ConvertToFloat(std::int16_t sNumber, std::uint8_t bFloatPoint) noexcept {
    float value = static_cast<float>(sNumber);
    // Divides once for each decimal place: 1234 with 2 places goes to 123.4 and then 12.34. A
    // count of 0 returns the number as it is.
    for (std::uint8_t i = 0; i < bFloatPoint; ++i)
        value /= 10.0f;
    return value;
}

std::uint16_t DeviceDriverBase::EndianChange_force(std::uint16_t wInput) noexcept {
    // The operands are widened to int before the shift, so 0x1234 gives 0x123412 and the cast cuts
    // it down to 0x3412.
    return static_cast<std::uint16_t>((wInput >> 8) | (wInput << 8));
}

std::optional<std::string> DeviceDriverBase::DevicePortName() const {
    if (!lpsComChannelEnvelope) return std::nullopt;
    return lpsComChannelEnvelope->PortName();
}

std::uint32_t DeviceDriverBase::DeviceAddress() const noexcept {
    // Zero means that this driver holds no envelope. An envelope whose channel was closed
    // elsewhere still gives the address it was made for.
    return lpsComChannelEnvelope ? lpsComChannelEnvelope->DeviceAddress() : 0u;
}

std::vector<std::string> DeviceDriverBase::CommunicationInterface_DevicesList() {
    return CommunicationList::DevicesList();
}

} // namespace Corvane::Controlers
